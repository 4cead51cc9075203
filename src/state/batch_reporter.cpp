// A command-line run: box titles become "\nTAVOX : <title>" lines, figures
// rewrite their line, and every question is answered with cancel.
#include <cstdio>

#include "state/batch_output.h"
#include "state/reporter.h"
#include "state/state.h"

namespace {

class BatchProgress final : public Progress {
public:
    BatchProgress(const char* title, const char* chip_name) {
        if (title && *title) batch_print("\nTAVOX : %s", title);
        batch_print(" %s", chip_name);
    }
    void figure(const char* text) override { batch_print_figure(text); }
    bool stop_asked() override { return false; } // no one at the keyboard
    void resume() override { batch_print("\n"); }
};

void title_line(const char* title) {
    if (title && *title) batch_print("\nTAVOX : %s", title);
}

// Test characters come from a file: only printable ones reach a script's output.
char vector_char(char c) {
    uint8_t u = static_cast<uint8_t>(c);
    return u >= 0x20 && u < 0x7F ? c : '?';
}

void print_vector_line(const char* what, int number, int length, const char* pins) {
    batch_print("\nTAVOX : V%04d %-8s ", number + 1, what);
    for (int i = 0; i < length; ++i) batch_print("%c", vector_char(pins[i]));
}

const char* load_question_title(LoadQuestion question) {
    switch (question) {
    case LoadQuestion::no_qv: return "Error ! QV field not specified";
    case LoadQuestion::too_many: return "Warning ! Too many test vectors";
    case LoadQuestion::skipped: return "Warning ! Some of vectors skiped";
    case LoadQuestion::pins: return "Warning ! Pins number mismatch";
    case LoadQuestion::fuse_count:
    case LoadQuestion::map_fit: break;
    }
    return "Warning ! Fuse number mismatch";
}

class BatchReporter final : public Reporter {
public:
    bool unattended() const override { return true; }
    std::unique_ptr<Progress> progress(const char* title, const char* chip_name) override {
        return std::make_unique<BatchProgress>(title, chip_name);
    }
    void notice(const Notice& notice) override { title_line(notice.text); }
    // Unattended runs must not go on after the line to the programmer failed.
    void fatal(const Notice& notice) override { fatal_error(notice.text); }
    void tone(Tone) override {} // no one at the speaker: nothing rings, nothing waits
    void explain(const char* text) override { batch_report("%s", text); }
    Answer confirm(const char* question, int) override {
        title_line(question);
        return Answer::cancel; // nothing destructive unattended
    }
    Answer ask_load(LoadQuestion question, const char* reason) override {
        title_line(load_question_title(question));
        if (question == LoadQuestion::map_fit && reason) batch_report("%s", reason);
        return Answer::cancel;
    }
    bool difference_page(uint32_t total, int n, const Difference* entries, bool more,
                         Radix radix) override {
        for (int i = 0; i < n; ++i) {
            char line[48];
            format_difference(line, sizeof line, entries[i], radix);
            batch_print("\n  %s", line);
        }
        if (!more)
            batch_print("\n    Total of %lu differences found", static_cast<unsigned long>(total));
        return true;
    }
    void cant_open(const char* name) override {
        title_line(" Can't open file");
        batch_print("%s", name); // the whole name: a script's log has the room
    }
    void file_error(bool saving) override {
        title_line(saving ? "Save file error" : "Load file error");
    }
    void load_refused(const char* reason) override {
        title_line("Load file error");
        batch_report("%s", reason);
    }
    bool map_difference(const MapDifference& d, Progress&) override {
        batch_print("\n\n%s%s\n%s%s", d.map_label, d.map_row, d.chip_label, d.chip_row);
        return true;
    }
    void vector_message(bool bad, int length, int number, const char* vector,
                        const char* response) override {
        // No box to read: the lines name the vector and its pins.
        title_line(bad ? "  Bad test vector" : " Test vector failed");
        print_vector_line(bad ? "stored" : "sent", number, length, vector);
        if (!bad) print_vector_line("answered", number, length, response);
    }
};

} // namespace

void format_difference(char* line, size_t size, const Difference& e, Radix radix) {
    unsigned long address = e.address;
    if (radix == Radix::hex)
        std::snprintf(line, size, "Addr:%05lX Buffer:%02X PROM:%02X", address, e.image, e.chip);
    else
        std::snprintf(line, size, "Adrr:%07lo Buffer:%03o PROM:%03o", address, e.image, e.chip);
}

Reporter& batch_reporter() {
    static BatchReporter reporter;
    return reporter;
}
