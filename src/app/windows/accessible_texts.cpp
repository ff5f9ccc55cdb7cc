#include "app/windows/accessible_texts.h"

#include <initguid.h>  // the property IDs are defined here, once
#include <oleacc.h>

#include <algorithm>

#include "app/windows/wide_text.h"

namespace rqt60 {

namespace {
void Annotate(IAccPropServices* services, HWND control, const MSAAPROPID& property,
              std::string_view text) {
    std::wstring wide = Widen(text);
    services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                             wide.data());
}
}  // namespace

AccessibleTexts::AccessibleTexts() {
    void* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, &services)))
        services_ = static_cast<IAccPropServices*>(services);
}

AccessibleTexts::~AccessibleTexts() {
    if (services_ == nullptr) return;
    MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
    for (HWND control : annotated_) {
        services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                  properties, 2);
    }
    services_->Release();
}

void AccessibleTexts::SetName(HWND control, std::string_view name) {
    if (services_ == nullptr) return;
    Annotate(services_, control, PROPID_ACC_NAME, name);
    if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end())
        annotated_.push_back(control);
}

void AccessibleTexts::SetDescription(HWND control, std::string_view description) {
    if (services_ == nullptr) return;
    Annotate(services_, control, PROPID_ACC_DESCRIPTION, description);
    if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end())
        annotated_.push_back(control);
}

}  // namespace rqt60
