#include "ui/reporters.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

uint8_t look_attr(Look look) {
    switch (look) {
    case Look::info: return attr_of(colors.info_box);
    case Look::alert: return attr_of(colors.alert_box);
    case Look::error: break;
    }
    return attr_of(colors.error_box);
}

class ScreenProgress final : public Progress {
public:
    ScreenProgress(const char* title, const char* chip_name)
        : box_(popup_open(title, 29, 4, attr_of(colors.progress), 4)) {
        show_cancel_hint(10, 6);
        int len = static_cast<int>(std::strlen(chip_name));
        console_goto((28 - len) / 2 + 5, 4);
        console_write(chip_name);
        if (box_)
            console_set_window(box_->left + 17, box_->top + 5, box_->left + 34, box_->top + 5);
    }
    ~ScreenProgress() override { popup_close(box_); }
    ScreenProgress(const ScreenProgress&) = delete;
    ScreenProgress& operator=(const ScreenProgress&) = delete;

    void figure(const char* text) override {
        if (!box_) return;
        resume();
        console_goto(1, 1);
        console_write(text + 1);
    }
    bool stop_asked() override { return console_key_waiting() && read_raw_key() == KEY_ESC; }
    // The output line of the box, where the percentage goes, in its colour.
    void resume() override {
        if (!box_) return;
        console_set_window(box_->left + 17, box_->top + 5, box_->left + 34, box_->top + 5);
        console_set_attr(attr_of(colors.progress));
    }

private:
    PopupWindow* box_;
};

class ScreenPage final : public Progress {
public:
    ScreenPage() : saved_(save_rect(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1)) {
        console_set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
        console_clear();
    }
    ~ScreenPage() override { popup_close(saved_); }
    ScreenPage(const ScreenPage&) = delete;
    ScreenPage& operator=(const ScreenPage&) = delete;

    void figure(const char*) override {}
    bool stop_asked() override { return console_key_waiting() && read_raw_key() == KEY_ESC; }
    void resume() override {}

private:
    PopupWindow* saved_;
};

void tone_error() {
    constexpr int tones[] = {90, 150, 70};
    for (int hz : tones) {
        console_tone(hz);
        console_delay_ms(150);
    }
    console_tone(0);
}

void tone_done() {
    console_tone(500);
    console_delay_ms(150);
    console_tone(0);
}

void show_page(uint32_t total, int n, const Difference* entries, bool more, Radix radix) {
    for (int i = 0; i < n; ++i) {
        char line[48];
        format_difference(line, sizeof line, entries[i], radix);
        console_goto(6, i + 3 + (more ? 1 : 0));
        console_write(line);
    }
    if (more) {
        console_goto(4, n + 4);
        console_write("Press key for more; ESC - cansel");
    } else {
        console_goto(4, n + 3);
        console_printf(" Total of %lu differences found", static_cast<unsigned long>(total));
    }
}

// The rule under the count line of a fuse-map difference, with the joints of
// the columns' bars (the second only in the wide FPLA box).
void draw_difference_rule(int width) {
    constexpr uint8_t h = 196, t_right = 195, t_left = 180, t_down = 194, t_up = 193;
    console_goto(3, 4);
    console_putc(t_right);
    for (int i = 0; i < width; ++i) console_putc(h);
    console_putc(t_left);
    for (int column : {11, 45}) {
        if (column == 45 && width <= 50) break;
        console_goto(column, 4);
        console_putc(t_down);
        console_goto(column, 7);
        console_putc(t_up);
    }
}

class ScreenReporter final : public Reporter {
public:
    bool unattended() const override { return false; }
    std::unique_ptr<Progress> progress(const char* title, const char* chip_name) override {
        return std::make_unique<ScreenProgress>(title, chip_name);
    }
    void notice(const Notice& notice) override {
        PopupWindow* box =
            popup_open(notice.text, notice.width, 1, look_attr(notice.look), notice.down);
        tone(notice.tone);
        read_key();
        popup_close(box);
    }
    void fatal(const Notice& notice) override { this->notice(notice); }
    void tone(Tone tone) override {
        if (tone == Tone::error) tone_error();
        if (tone == Tone::done) tone_done();
    }
    void explain(const char*) override {} // the box has said it
    Answer confirm(const char* question, int width) override {
        PopupWindow* box = popup_open(question, width, 1, attr_of(colors.info_box), 6);
        int k = read_key();
        popup_close(box);
        return k == 'Y' ? Answer::yes : Answer::no;
    }
    Answer ask_load(LoadQuestion question, const char* reason) override {
        bool go_on;
        switch (question) {
        case LoadQuestion::fuse_count: go_on = ask_fuse_mismatch(); break;
        case LoadQuestion::map_fit: go_on = ask_map_mismatch(reason ? reason : ""); break;
        default: go_on = ask_continue_load(question); break;
        }
        return go_on ? Answer::yes : Answer::cancel;
    }
    bool difference_page(uint32_t total, int n, const Difference* entries, bool more,
                         Radix radix) override {
        int width = radix == Radix::hex ? 33 : 37;
        PopupWindow* page =
            popup_open("", width, n + (more ? 1 : 0) + 1, attr_of(colors.alert_box), 9 - n / 2);
        if (more) {
            console_goto(5, 3);
            console_printf("      %lu difference's:", static_cast<unsigned long>(total));
        }
        show_page(total, n, entries, more, radix);
        int key = read_key();
        popup_close(page);
        return key != KEY_ESC;
    }
    void cant_open(const char* name) override { show_cant_open(name); }
    void file_error(bool saving) override { show_file_error(saving); }
    void load_refused(const char* reason) override { show_load_refused(reason); }
    bool map_difference(const MapDifference& d, Progress& box) override {
        PopupWindow* window = popup_open("", d.width, 4, attr_of(colors.alert_box), 8);
        console_goto(5, 3);
        console_write(d.count_line);
        draw_difference_rule(d.width);
        console_goto(4, 5);
        console_printf("%s%s", d.map_label, d.map_row);
        console_goto(4, 6);
        console_printf("%s%s", d.chip_label, d.chip_row);
        const int key = read_key();
        popup_close(window);
        // Later percentages land on the progress line again, in the scheme's colour.
        box.resume();
        return key != KEY_ESC;
    }
    void vector_message(bool bad, int length, int number, const char* vector,
                        const char* response) override {
        show_vector_message(bad, length, number, vector, response);
    }
};

} // namespace

std::unique_ptr<Progress> screen_page() { return std::make_unique<ScreenPage>(); }

Reporter& screen_reporter() {
    static ScreenReporter reporter;
    return reporter;
}
