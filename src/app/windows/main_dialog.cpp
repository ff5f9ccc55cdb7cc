#include "app/windows/main_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "app/copy_placement.h"
#include "app/discovery_view.h"
#include "app/window_texts.h"
#include "app/windows/about_box.h"
#include "app/windows/message_box.h"
#include "app/windows/resource_ids.h"
#include "app/windows/wide_text.h"
#include "discovery/discovery.h"
#include "discovery/instance_slots.h"
#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {
// Posted to the window: the worker has a call waiting (WorkerThread's wake), another program's
// ports came or went.
constexpr UINT kServeWorker = WM_APP + 1;
constexpr UINT kPortsChanged = WM_APP + 2;
constexpr UINT_PTR kWaitTimer = 1;

constexpr int kCommands[] = {IDOK, IDC_RESCAN, IDC_VERSION_CHECK};

std::string_view CommandLabel(int id) {
    switch (id) {
        case IDOK:
            return kExecuteLabel;
        case IDC_RESCAN:
            return kRescanLabel;
        case IDC_VERSION_CHECK:
            return kVersionCheckLabel;
        default:
            return kExitLabel;
    }
}
}  // namespace

CVx9UpdatorDlg::CVx9UpdatorDlg(MidiSystem& midi, int instanceNumber, const UpdateTiming& timing,
                               MidiSystemHolder* holder)
    : midi_(midi),
      holder_(holder),
      instanceNumber_(instanceNumber),
      timing_(timing),
      link_(midi),
      workers_([this] { PostMessageW(window_, kServeWorker, 0, 0); }) {}

CVx9UpdatorDlg::~CVx9UpdatorDlg() {
    OnDestroy();
}

void CVx9UpdatorDlg::DoModal(HINSTANCE instance) {
    instance_ = instance;
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, &DialogProc,
                    reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CVx9UpdatorDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CVx9UpdatorDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->window_ = window;
    }
    auto* dialog = reinterpret_cast<CVx9UpdatorDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog == nullptr ? FALSE : dialog->Handle(message, wParam, lParam);
}

INT_PTR CVx9UpdatorDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (taskbarButtonCreated_ != 0 && message == taskbarButtonCreated_) {
        taskbar_.Attach(window_);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            // Execute, the first tab stop; when it is off the device message says why, and the
            // dialog manager would choose Exit, where the first Return closes the window.
            if (IsWindowEnabled(Item(IDOK))) {
                SetFocus(Item(IDOK));
            } else {
                SetFocus(Item(IDC_DEVICE_MESSAGE));
                focusParked_ = true;
            }
            return FALSE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK:
                    // Return on a command that is off (the focus parked) presses nothing.
                    if (IsWindowEnabled(Item(IDOK))) OnExecute();
                    return TRUE;
                case IDCANCEL:
                    OnCancel();
                    return TRUE;
                case IDC_RESCAN:
                    OnRescanDevice();
                    return TRUE;
                case IDC_VERSION_CHECK:
                    OnVersionCheck();
                    return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == IDM_ABOUT) {
                OnAbout();
                return TRUE;
            }
            return FALSE;
        case WM_HELP:  // F1
            if (!MessageText(Text::kAbout).empty()) OnAbout();
            return TRUE;
        case WM_TIMER:
            if (wParam == kWaitTimer && wait_) wait_->OnTimer();
            return TRUE;
        case WM_SETCURSOR:
            if (wait_ && wait_->showing() && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case kServeWorker:
            workers_.ServePending();
            return TRUE;
        case kPortsChanged:
            OnPortsChanged();
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
    }
    return FALSE;
}

void CVx9UpdatorDlg::OnInitDialog() {
    if (const std::string_view about = MessageText(Text::kAbout); !about.empty()) {
        if (HMENU menu = GetSystemMenu(window_, FALSE); menu != nullptr) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUT, Widen(about).c_str());
        }
    }
    // The icon at the sizes this monitor's DPI wants of a big and a small one.
    const auto icon = [this](int which, int metric) {
        const int size = GetSystemMetrics(metric);
        SendMessageW(
            window_, WM_SETICON, which,
            reinterpret_cast<LPARAM>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APPLICATION_ICON),
                                                IMAGE_ICON, size, size, LR_SHARED)));
    };
    icon(ICON_BIG, SM_CXICON);
    icon(ICON_SMALL, SM_CXSMICON);

    for (const int id : {IDOK, IDCANCEL, IDC_RESCAN, IDC_VERSION_CHECK})
        SetText(id, CommandLabel(id));
    wait_.emplace(window_, Item(IDC_PROGRESS), kWaitTimer);
    // For assistive tools, which cannot read a state from where a control sits.
    accessible_.emplace();
    accessible_->SetDescription(Item(IDCANCEL), kExitDescription);
    const struct {
        int id;
        std::string_view name, description;
    } fields[] = {
        {IDC_PROGRESS, kProgressName, kProgressDescription},
        {IDC_STATUS_LINE, kStatusLineName, kStatusLineDescription},
        {IDC_STEP_COUNTER, kStepCounterName, kStepCounterDescription},
        {IDC_DEVICE_MESSAGE, kDeviceMessageName, kDeviceMessageDescription},
    };
    for (const auto& field : fields) {
        accessible_->SetName(Item(field.id), field.name);
        accessible_->SetDescription(Item(field.id), field.description);
    }
    AddTooltips();
    taskbarButtonCreated_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    taskbar_.Attach(window_);

    // The MIDI system or the device going away ends a waiting request at once with its own text.
    midi_.SetGoneHandler([this] { link_.MidiSystemGone(); });
    midi_.SetPeerGoneHandler([this] { link_.DeviceGone(); });
    midi_.SetInputLossHandler([this] { link_.InputLost(); });
    midi_.SetPortsChangedHandler([this] { PostMessageW(window_, kPortsChanged, 0, 0); });

    DiscoverDevice();
    ApplyPortCountRule();
    link_.StartListener();  // sets listening
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, 100);
    SetWindowTextW(window_, Widen(InstanceSlotName(instanceNumber_)).c_str());

    // Copies after the first open one title bar further down and to the right each, so no copy
    // hides another's title; a copy that would leave the screen starts again at the first place.
    if (instanceNumber_ > 1) {
        RECT at;
        GetWindowRect(window_, &at);
        MONITORINFO monitor{sizeof(monitor), {}, {}, 0};
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        const int offset =
            CopyOffset({at.left, at.top, at.right, at.bottom},
                       {work.left, work.top, work.right, work.bottom}, instanceNumber_, step);
        SetWindowPos(window_, nullptr, at.left + offset, at.top + offset, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CVx9UpdatorDlg::AddTooltips() {
    tooltips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    if (tooltips_ == nullptr) return;
    // A reason and what to do is too long for one line.
    RECT client;
    GetClientRect(window_, &client);
    SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, (client.right - client.left) * 2 / 3);
    // On the window, by each command's place: a command that is off gets no mouse messages of
    // its own, and it is the one whose reason matters.
    for (const int id : kCommands) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = static_cast<UINT_PTR>(id);
        GetWindowRect(Item(id), &tool.rect);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tool.rect), 2);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

std::string CVx9UpdatorDlg::SelectedPortName(int listId) const {
    // The selected entry's text, or "" (which no port carries) when nothing is selected.
    const HWND list = Item(listId);
    const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return {};
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return {};
    std::wstring name(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()));
    name.resize(static_cast<size_t>(length));
    return Narrow(name);
}

void CVx9UpdatorDlg::DiscoverDevice() {
    // Fill both lists, then match what they hold, so a position always names the port the list
    // shows.
    const auto fill = [this](int listId, const std::vector<std::string>& names) {
        const HWND list = Item(listId);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const std::string& name : names)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
        std::vector<std::string> held;
        const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, i, 0);
            std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
            SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
            held.push_back(Narrow(text));
        }
        return held;
    };
    const std::vector<std::string> outNames = fill(IDC_MIDI_OUT_LIST, ListPortNames(link_.out()));
    const std::vector<std::string> inNames = fill(IDC_MIDI_IN_LIST, ListPortNames(link_.in()));
    const DiscoveryOutcome outcome = rqt60::DiscoverDevice(outNames, inNames, instanceNumber_);
    SendMessageW(Item(IDC_MIDI_OUT_LIST), CB_SETCURSEL, static_cast<WPARAM>(outcome.selectedOutput),
                 0);
    SendMessageW(Item(IDC_MIDI_IN_LIST), CB_SETCURSEL, static_cast<WPARAM>(outcome.selectedInput),
                 0);

    // The edit control's line break is "\r\n".
    const std::string whyNone = holder_ ? holder_->whyNone() : std::string();
    std::string heldBy;
    if (outcome.commands == CommandDecision::Enable)
        heldBy = DeviceLock::HeldBy(midi_.PortIdentity(SelectedPortName(IDC_MIDI_OUT_LIST)));
    const DiscoveryView view =
        ViewOf(outcome, "\r\n", holder_ && !holder_->isOpen() ? &whyNone : nullptr, heldBy);
    SetText(IDC_DEVICE_MESSAGE, view.message);
    for (const int command : {IDOK, IDC_VERSION_CHECK}) {
        if (view.commands == DiscoveryView::Commands::On) TurnOn(command);
        if (view.commands == DiscoveryView::Commands::Off) TurnOff(command, view.offReason);
        if (view.commands == DiscoveryView::Commands::AsTheyWere && !IsWindowEnabled(Item(command)))
            TurnOff(command, kOffNoDeviceText);
    }
}

void CVx9UpdatorDlg::OnPortsChanged() {
    if (destroyed_) return;
    // A run's ports stay as they were opened; the lists are looked at again once it has ended.
    if (link_.busy() || workers_.inCall()) {
        discoverAfterRun_ = true;
        return;
    }
    discoverAfterRun_ = false;
    DiscoverDevice();
    ApplyPortCountRule();
}

void CVx9UpdatorDlg::ApplyPortCountRule() {
    const auto count = [this](int listId) {
        return static_cast<size_t>(SendMessageW(Item(listId), CB_GETCOUNT, 0, 0));
    };
    const std::optional<std::string> reason =
        PortCountOffReason(midi_, holder_, count(IDC_MIDI_OUT_LIST), count(IDC_MIDI_IN_LIST));
    if (!reason) return;
    TurnOff(IDOK, *reason);
    TurnOff(IDC_VERSION_CHECK, *reason);
}

void CVx9UpdatorDlg::SwitchCommand(int id, std::string_view reason) {
    const HWND command = Item(id);
    if (!reason.empty() && GetFocus() == command) {
        SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_DEVICE_MESSAGE)),
                     TRUE);
        focusParked_ = true;
    }
    EnableWindow(command, reason.empty());
    if (reason.empty() && id == IDOK && focusParked_) {
        focusParked_ = false;
        const HWND focus = GetFocus();
        if (focus == Item(IDC_DEVICE_MESSAGE) || focus == Item(IDCANCEL))
            SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(command), TRUE);
    }
    if (accessible_) {
        const std::string_view purpose = id == IDOK         ? kExecuteDescription
                                         : id == IDC_RESCAN ? kRescanDescription
                                                            : kVersionCheckDescription;
        accessible_->SetDescription(
            command, reason.empty() ? std::string(purpose)
                                    : std::string(purpose) + ' ' + std::string(reason));
    }
    if (tooltips_ != nullptr) {
        const std::wstring tip = Widen(reason);
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window_;
        tool.uId = static_cast<UINT_PTR>(id);
        tool.lpszText = const_cast<wchar_t*>(tip.c_str());
        SendMessageW(tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CVx9UpdatorDlg::KeepFocusUsable() {
    // A box that closes gives the focus back to where it was, which may have gone off since.
    const HWND focus = GetFocus();
    if (focus != nullptr && GetParent(focus) == window_ && !IsWindowEnabled(focus)) {
        SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_DEVICE_MESSAGE)),
                     TRUE);
        focusParked_ = true;
    }
}

bool CVx9UpdatorDlg::OpenPortsForWorker() {
    if (destroyed_) return false;
    // A worker's box still open on this thread's stack counts as busy too.
    if (link_.busy() || workers_.inCall()) {
        ShowError(Text::kInProgress);
        return false;
    }
    // By the names discovery selected: the list positions may name other ports by now.
    const std::string output = SelectedPortName(IDC_MIDI_OUT_LIST);
    const int failed = link_.OpenPortsToDevice(output, SelectedPortName(IDC_MIDI_IN_LIST));
    if (failed != 0) {
        ShowError(failed);
        return false;
    }
    std::string heldBy;
    deviceLock_ = DeviceLock::Take(midi_.PortIdentity(output),
                                   DeviceLockHolder("rqt60-updater", instanceNumber_), &heldBy);
    if (!deviceLock_.held()) {
        link_.ClosePorts();
        ShowMessageBox(
            window_, MessageText(Text::kErrorCaption),
            std::string(MessageText(Text::kDeviceInUse)) + '\n' +
                FormatText(kDeviceInUseFormat, {heldBy.empty() ? kSomeProgramText : heldBy}),
            MB_ICONERROR);
        return false;
    }
    return true;
}

void CVx9UpdatorDlg::OnExecute() {
    if (!OpenPortsForWorker()) return;
    EnableWindow(Item(IDC_MIDI_IN_LIST), FALSE);
    EnableWindow(Item(IDC_MIDI_OUT_LIST), FALSE);
    TurnOff(IDOK, kOffWhileRunningText);
    TurnOff(IDC_RESCAN, kOffWhileRunningText);
    TurnOff(IDC_VERSION_CHECK, kOffWhileRunningText);
    link_.BeginRun();
    StartWorker(&UpdateThreadProc);
}

void CVx9UpdatorDlg::OnVersionCheck() {
    if (!OpenPortsForWorker()) return;
    EnableWindow(Item(IDC_MIDI_IN_LIST), FALSE);
    EnableWindow(Item(IDC_MIDI_OUT_LIST), FALSE);
    TurnOff(IDOK, kOffWhileRunningText);
    TurnOff(IDC_RESCAN, kOffWhileRunningText);
    link_.BeginRun();
    ClearStatusTexts();
    StartWorker(&VersionCheckThreadProc);
}

void CVx9UpdatorDlg::StartWorker(int (*proc)(const UpdateContext&)) {
    // The previous worker may still be between EndBusy and its end (EnableExecute follows
    // EndBusy); its last calls run here, so two workers never overlap.
    if (workers_.hasWorker()) workers_.FinishWorker();
    taskbar_.Clear();
    wait_->Start();
    UpdateContext context = link_.Context(*this, timing_);
    context.loadImage = images_;
    // Left busy, the window could never start another run; give the buttons back instead.
    if (!workers_.Start([proc, context] { proc(context); })) EndBusy();
}

void CVx9UpdatorDlg::OnRescanDevice() {
    // A MIDI system that has gone is let go once no port holds it; then it is opened again.
    if (holder_ && !link_.busy()) {
        link_.ClosePorts();
        holder_->Reopen();
    }
    DiscoverDevice();
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
    ClearStatusTexts();
    ApplyPortCountRule();
    taskbar_.Clear();
}

void CVx9UpdatorDlg::OnAbout() {
    // Back where it was once the box has gone (Wine with no window manager would leave the
    // window without one).
    const HWND focus = GetFocus();
    ShowAboutBox(instance_, window_);
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    KeepFocusUsable();
}

void CVx9UpdatorDlg::ShowError(int stringNumber) {
    ShowMessageBox(window_, MessageText(Text::kErrorCaption), MessageText(stringNumber),
                   MB_ICONERROR);
}

void CVx9UpdatorDlg::SetText(int id, std::string_view text) {
    SetDlgItemTextW(window_, id, Widen(text).c_str());
}

std::string CVx9UpdatorDlg::Text(int id) const {
    const HWND item = Item(id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void CVx9UpdatorDlg::OnCancel() {
    if (!destroyed_ && changingFlash_) {
        // A second close while the question is up is the same close.
        if (askingToClose_) return;
        askingToClose_ = true;
        const QuestionText q = CloseDuringRunText();
        const bool close = AskQuestion(window_, q.caption, q.text, q.warning);
        askingToClose_ = false;
        if (!close) return;  // the run goes on
    }
    OnDestroy();
    EndDialog(window_, IDCANCEL);
}

void CVx9UpdatorDlg::OnDestroy() {
    if (destroyed_ || window_ == nullptr) return;
    destroyed_ = true;
    if (wait_) wait_->Stop();
    taskbar_.Clear();
    // A waiting worker wakes to status 255 and ends without a message.
    link_.Close();
    // Each waits for a call in progress; the session stays until then.
    midi_.SetGoneHandler(nullptr);
    midi_.SetPeerGoneHandler(nullptr);
    midi_.SetInputLossHandler(nullptr);
    midi_.SetPortsChangedHandler(nullptr);
    // From here the worker's display calls return at once without touching a control, so it
    // cannot be held by this thread; boxes still open on this thread's stack are ended, a
    // question answered no.
    workers_.Close();  // joins the worker
    accessible_.reset();
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND box, LPARAM owner) -> BOOL {
            if (GetWindow(box, GW_OWNER) == reinterpret_cast<HWND>(owner)) EndDialog(box, IDNO);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(window_));
}

}  // namespace rqt60
