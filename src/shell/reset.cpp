#include "shell/reset.h"

#include "editor/editor.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "ops/ops.h"
#include "ops/special.h"
#include "shell/config.h"
#include "shell/print_spooler.h"
#include "shell/special_menu.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

void program_reset() {
    app = ProgramState{};
    settings = Settings{};
    console_reset();
    popup_reset();
    image_reset();
    link_reset();
    editor_reset();
    encryption_file_name[0] = 0;
    print_spooler = DEFAULT_PRINT_SPOOLER;
    logic_reset();
    pld_reset();
}
