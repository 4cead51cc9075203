#include "shell/reset.h"

#include "editor/editor.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "ops/ops.h"
#include "ops/special.h"
#include "shell/batch.h"
#include "shell/config.h"
#include "shell/file_items.h"
#include "shell/special_menu.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

void program_reset() {
    app = ProgramState{};
    cur = CurrentType{};
    settings = Settings{};
    batch = BatchState{};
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
