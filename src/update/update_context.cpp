#include "update/update_context.h"

namespace rqt60 {

int Fail(const UpdateContext& c, int text, StatusTexts texts) {
    if (text == 0) return -1;  // the window is closing: nothing more is shown
    c.display.ShowErrorBox(text);
    if (texts == StatusTexts::Clear) c.display.ClearStatusTexts();
    c.display.EndBusy();
    return -1;
}

}  // namespace rqt60
