// How the operations reach the user: progress figures, messages, questions,
// difference rows and the vector message. The screen draws boxes; a
// command-line run prints lines and answers every question with cancel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The box of a running operation; it closes when the object goes.
class Progress {
public:
    virtual ~Progress() = default;
    // A figure (the percentage, the vector counter): text starting with "\r",
    // so that the next one rewrites it.
    virtual void figure(const char* text) = 0;
    // True when the user asked to stop (Esc).
    virtual bool stop_asked() = 0;
    // After a listing shown over the box: the figures go on where they belong.
    virtual void resume() = 0;

    // The percentage of done in total, shown only when it changes; true when shown.
    bool percent(uint32_t done, uint32_t total);
    int percent_shown() const { return shown_; }
    // The next figure shows whatever percentage it is.
    void forget_percent() { shown_ = -1; }

private:
    int shown_ = -1;
};

enum class Look { error, info, alert }; // the box colours of a message
enum class Tone { none, done, error };

// A one-line message box waiting for a key; on the command line its title line.
struct Notice {
    const char* text;
    int width;
    int down; // rows below the screen's middle
    Look look;
    Tone tone = Tone::none; // sounded once the box is drawn
};

enum class Answer { yes, no, cancel };

// What a file being loaded can ask about before it goes on.
enum class LoadQuestion { no_qv, too_many, skipped, pins, fuse_count, map_fit };

// How addresses and bytes show: the display's radix (F5 in the editor).
enum class Radix { hex, octal };

// One entry of the difference listing of a byte image.
struct Difference {
    uint32_t address;
    uint8_t image, chip;
};

// One differing item of a fuse map: the count so far, then the map's and the
// chip's rows under their labels.
struct MapDifference {
    int width;              // of the box
    const char* count_line; // "        3 difference's found"
    const char* map_label;
    const char* map_row;
    const char* chip_label;
    const char* chip_row;
};

// One difference as its row shows it.
void format_difference(char* line, size_t size, const Difference& entry, Radix radix);

class Reporter {
public:
    virtual ~Reporter() = default;
    // True for a command-line run: no one is there to answer or to hear.
    virtual bool unattended() const = 0;

    // The box of an operation on the chip named, titled.
    virtual std::unique_ptr<Progress> progress(const char* title, const char* chip_name) = 0;
    virtual void notice(const Notice& notice) = 0;
    // A failure that ends a command-line run ("Communication error"); on the
    // screen a message like the others.
    virtual void fatal(const Notice& notice) = 0;
    virtual void tone(Tone tone) = 0;
    // Why something failed, for scripts (standard error); the screen's box says it already.
    virtual void explain(const char* text) = 0;
    // A question of an operation ("... [Y/N]"): yes only for Y.
    virtual Answer confirm(const char* question, int width) = 0;
    // reason: the line under the title, for map_fit.
    virtual Answer ask_load(LoadQuestion question, const char* reason) = 0;
    // One page of up to 16 differences of total; more: further entries follow.
    // False when the user stopped the listing.
    virtual bool difference_page(uint32_t total, int n, const Difference* entries, bool more,
                                 Radix radix) = 0;
    // The shell's file messages: a file that cannot be opened (its name), a
    // load or save that failed, a file not loaded and why.
    virtual void cant_open(const char* name) = 0;
    virtual void file_error(bool saving) = 0;
    virtual void load_refused(const char* reason) = 0;
    // One differing item of a fuse map, over the operation's box, whose
    // figures then go on. False when the user stopped the listing.
    virtual bool map_difference(const MapDifference& difference, Progress& box) = 0;
    // bad: the stored vector cannot be sent; else sent and response differ.
    // number is 0-based.
    virtual void vector_message(bool bad, int length, int number, const char* vector,
                                const char* response) = 0;
};

// The lines of a command-line run.
Reporter& batch_reporter();
