// Start-up and shut-down of the main window, the output device with the
// player's one stream, and the player lock.
#include "F_main.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>

#include <cstdlib>
#include <cstring>

#include "file_names.h"
#include "sound/dsound.h"
#include "system/paths.h"
#include "system/semaphore.h"
#include "system/thread.h"

namespace {

constexpr uint32_t kMinimumLibraryVersion = 0x2D01;
constexpr uint32_t kStreamTickMs = 20;
constexpr std::size_t kLoopStackBytes = 8192;

// Ends the process at once: no window and no library state to tear down,
// and nothing of the toolkit's teardown to run or show.
[[noreturn]] void EndProcess() { std::_Exit(1); }

// A start-up failure the user must see: an error box, then the end.
[[noreturn]] void FailStartup(const char *text) {
    QMessageBox box(QMessageBox::Critical, "KW Debugger", text, QMessageBox::Ok);
    box.exec();
    EndProcess();
}

}  // namespace

TMainF::TMainF(const std::string &commandLineFile) {
    BuildControls();

    if (!ExclusiveSem.Open("VYNPLAY_EXCLUSIVE")) EndProcess();
    // Another player runs: end at once and silently; it is not told.
    if (!ExclusiveSem.TryTake()) EndProcess();

    if ((vyn_version() & 0xFFFFFF) < kMinimumLibraryVersion) {
        FailStartup("VYNOUT.DLL's version too old");
    }
    // No callbacks record: the library uses its own memory and file defaults
    // and hands this window back as the user value of every callback.
    Out = vyn_const_utl(this, nullptr, sizeof(vyn_utl));
    if (Out == nullptr) FailStartup("cannot create VYNOUT instance");

    Pos.OpenedIndex = -1;
    ExeDir = platform::program_folder();
    IniName = ExeDir + "/vynplay.ini";
    FileName = vynplay::CommandLineFile(commandLineFile);

    FormCreate();
}

TMainF::~TMainF() { FormDestroy(); }

void TMainF::FormCreate() {
    CreateSem(PlayerLock, 1, 1);
    CreateSem(ThreadDone, 0, 1);
    Pos.Bar = TB_Pos;
    Pos.Label = L_DecTime;
    BufferMs = TB_BufSize->value() * 10;
    VolBar = TB_Vol->value();
    PanBar = TB_Pan->value();
    PitBar = TB_Pit->value();
    LoopWindow = this;

    FillDevices(CB_Device);
    const std::string name = CB_Device->currentData().toByteArray().toStdString();
    {
        PlayerLockScope lock(*this);
        if (SelectDevice(Out, name) != 0) AddLine(Info, "Device cannot open. _no");
    }

    LoopStarted = platform::thread_start(PlayerLoopEntry, this, kLoopStackBytes);
    setWindowTitle(kCaption);
    if (!FileName.empty()) {
        LoadLocked();
        PlayLocked();
    }
    setAcceptDrops(true);
}

void TMainF::FormDestroy() {
    setAcceptDrops(false);
    EjectLocked();
    StopThread = 1;
    if (LoopStarted) platform::semaphore_wait(ThreadDone);
    {
        PlayerLockScope lock(*this);
        if (Out != nullptr) {
            ReleaseDevice(Out);
            Api().destroy(Out);
            Out = nullptr;
        }
    }
    CloseSem(ThreadDone);
    CloseSem(PlayerLock);
    ExclusiveSem.Close();
}

void TMainF::FillDevices(QComboBox *box) {
    QSignalBlocker quiet(box);
    box->clear();
    const int64_t count = platform::waveOutGetNumDevs();
    for (int64_t id = platform::WAVE_MAPPER; id < count; ++id) {
        // A device whose capabilities cannot be read keeps the cleared record.
        platform::WaveOutCaps caps{};
        platform::waveOutGetDevCapsA(static_cast<int32_t>(id), &caps);
        const QByteArray name(caps.product_name, static_cast<qsizetype>(strnlen(
                                                     caps.product_name, sizeof caps.product_name - 1)));
        box->addItem(QString::fromLocal8Bit(name), name);
    }
    box->setCurrentIndex(0);
}

int32_t TMainF::SelectDevice(vyn_instance *out, const std::string &name) {
    if (name.empty()) return 1;
    const vyn_hresult result = vyn_api_of(out)->device_open(
        out, name.c_str(), 2, 16, 44100, nullptr, platform::DSSCL_PRIORITY);
    if (result != 0) return result;
    Stream = vyn_api_of(out)->stream_create(out, kStreamTickMs);
    if (Stream == nullptr) AddLine(Info, "Stream cannot create. _no");
    return 0;
}

void TMainF::ReleaseDevice(vyn_instance *out) {
    if (out == nullptr) return;
    if (Stream != nullptr) {
        vyn_api_of(out)->stream_destroy(Stream);
        Stream = nullptr;
    }
    vyn_api_of(out)->device_close(out);
}

void TMainF::CB_DeviceChange() {
    PlayerLockScope lock(*this);
    StopStream();
    ReleaseDevice(Out);
    const std::string name = CB_Device->currentData().toByteArray().toStdString();
    if (SelectDevice(Out, name) != 0) AddLine(Info, "Device cannot open. _no");
}

void TMainF::CreateSem(platform::Semaphore *&field, int32_t initial, int32_t maximum) {
    field = platform::semaphore_create(initial, maximum);
    if (field == nullptr) EndProcess();
}

void TMainF::CloseSem(platform::Semaphore *&field) {
    platform::Semaphore *old = field;
    if (old == nullptr) return;
    field = nullptr;
    platform::semaphore_close(old);
}

void TMainF::LockPlayer() { platform::semaphore_wait(PlayerLock); }

void TMainF::UnlockPlayer() { platform::semaphore_release(PlayerLock); }
