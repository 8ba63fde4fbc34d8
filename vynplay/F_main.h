// The player's main window. Its work is split by area over several files:
//   F_main.cpp       start-up, shut-down, the output device and the player lock
//   main_layout.cpp  the controls and their arrangement
//   player_loop.cpp  the loop thread and its notification
//   file_load.cpp    loading a file, the settings file, the item list
//   playback.cpp     the transport bar, playing, pausing, stopping, levels
//   position.cpp     the position group: current, end and loop points
//   decode_file.cpp  decoding a track to a RIFF WAVE file
#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <string>

#include "exclusive_lock.h"
#include "vynout.h"

namespace platform {
struct Semaphore;
}

class CheckList;
class ItemList;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QUrl;
class TPrgrsF;
class TransportBar;

// The state of the position group.
struct PosView {
    QSlider *Bar = nullptr;
    QLabel *Label = nullptr;
    uint8_t BarEnabled = 0;  // the Enabled state last given to Bar
    int8_t Sel = 0;          // 0 Current, 1 End, 2 L.Begin, 3 L.End
    uint8_t Active = 0;      // 1 while a stream is open for playing
    uint8_t Updating = 0;    // nonzero while code moves Bar
    int32_t ListIndex = 0;   // item last taken from a click on the list
    int32_t OpenedIndex = -1;
    uint32_t Rate = 0;       // Bar units per second
    float Secs[4] = {};      // seconds of each kind, indexed by Sel
};

class TMainF : public QWidget {
    Q_OBJECT
public:
    // The window's title once it runs without a file.
    static constexpr const char *kCaption = "VYNPlay V0.47";
    // The decoder switches of the switch list, one bit each.
    static constexpr int kSwitchCount = 32;

    // Takes the single-instance lock, binds the library and opens the output
    // device; ends the process with exit code 1 when it cannot. The file, when
    // not empty, is loaded and played.
    explicit TMainF(const std::string &commandLineFile);
    ~TMainF() override;

    // The controls, each also the widget's object name.
    QLabel *L_Title = nullptr;
    ItemList *LB_List = nullptr;
    CheckList *CL_sw = nullptr;
    QLabel *Label4 = nullptr;
    TransportBar *PlayCtrl = nullptr;
    QLabel *L_Time = nullptr;
    QLabel *Label1 = nullptr;
    QSlider *TB_Vol = nullptr;
    QLabel *L_Vol = nullptr;
    QLabel *Label2 = nullptr;
    QSlider *TB_Pan = nullptr;
    QLabel *L_Pan = nullptr;
    QLabel *Label3 = nullptr;
    QSlider *TB_Pit = nullptr;
    QLabel *L_Pit = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QSlider *TB_Pos = nullptr;
    QRadioButton *R_PosCur = nullptr;
    QRadioButton *R_PosEnd = nullptr;
    QRadioButton *R_PosLBgn = nullptr;
    QRadioButton *R_PosLEnd = nullptr;
    QLabel *L_DecTime = nullptr;
    QLabel *Label6 = nullptr;
    QComboBox *CB_Device = nullptr;
    QLabel *Label5 = nullptr;
    QSlider *TB_BufSize = nullptr;
    QLabel *L_BufSize = nullptr;
    QPlainTextEdit *Info = nullptr;
    QFileDialog *F_Save = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The tests look at the stream the window plays through.
    friend class WindowStream;

    // Scope of the player lock: taken on construction, released on every way out.
    class PlayerLockScope {
    public:
        explicit PlayerLockScope(TMainF &form) : form_(form) { form_.LockPlayer(); }
        ~PlayerLockScope() { form_.UnlockPlayer(); }
        PlayerLockScope(const PlayerLockScope &) = delete;
        PlayerLockScope &operator=(const PlayerLockScope &) = delete;

    private:
        TMainF &form_;
    };

    // main_layout.cpp
    void BuildControls();
    void BuildLeftColumn(QGridLayout *grid);
    void BuildTransportRow(QGridLayout *grid, int row);
    void BuildLevelRows(QGridLayout *grid, int row);
    void BuildPositionGroup(QGridLayout *grid, int row);
    void BuildDeviceRows(QGridLayout *grid, int row);
    void BuildSaveDialog();
    void SetTabOrder();
    void ConnectHandlers();

    // F_main.cpp
    void FormCreate();
    void FormDestroy();
    void FillDevices(QComboBox *box);
    int32_t SelectDevice(vyn_instance *out, const std::string &name);
    void ReleaseDevice(vyn_instance *out);
    void CB_DeviceChange();
    void CreateSem(platform::Semaphore *&field, int32_t initial, int32_t maximum);
    static void CloseSem(platform::Semaphore *&field);
    void LockPlayer();
    void UnlockPlayer();
    const vyn_api &Api() const { return *vyn_api_of(Out); }

    // player_loop.cpp
    static void PlayerLoopEntry(void *form);
    void PlayerLoop();
    void LoopNotify();

    // file_load.cpp
    int32_t FillList(QListWidget *list, vyn_instance *out, const std::string &file,
                     std::string &plugName, const std::string &iniName);
    static int32_t VYN_STDCALL ItemTextProc(void *user, const char *text, const char *lang,
                                            const char *cset);
    static void AssignTextProc(void *out_user, const char16_t *text, int32_t charset);
    void LoadFile();
    void LoadLocked();
    void ClearFile();
    void EjectLocked();
    bool WinMsgMessage(const QList<QUrl> &urls);
    static void AddLine(QPlainTextEdit *lines, const QString &text);

    // playback.cpp
    static void SetBarEnabled(QSlider *bar, uint8_t &flag, bool enable);
    void StopStream();
    void StopLocked();
    void TogglePause();
    void PauseLocked();
    void PlaySelected();
    void PlayLocked();
    void SetUpItem();
    void SetUpUnmeasuredItem();
    static int32_t VYN_STDCALL InfoTextProc(void *user, const char *text, const char *lang,
                                            const char *cset);
    static void AddTextProc(void *out_user, const char16_t *text, int32_t charset);
    void PlayCtrlClick(int button);
    void LB_ListClick();
    void TB_VolChange();
    void TB_PanChange();
    void TB_PitChange();
    void TB_BufSizeChange();
    void CL_swClick();

    // position.cpp
    // Bold means exactly the bold style, not bold no style at all.
    static void SetBold(QWidget *widget, bool bold);
    static int32_t PosSupported(const qv_info &info, int32_t kind);
    static void ShowPosition(PosView &pos, const qv_info &info);
    void SelectPosKind(int8_t kind);
    void R_PosCurClick() { SelectPosKind(0); }
    void R_PosEndClick() { SelectPosKind(1); }
    void R_PosLBgnClick() { SelectPosKind(2); }
    void R_PosLEndClick() { SelectPosKind(3); }
    void TB_PosChange();

    // decode_file.cpp
    void DecodeToFile();
    static uint32_t VYN_STDCALL AskLengthProc(void *user);
    static int32_t VYN_STDCALL ProgressProc(void *user, uint32_t done, uint32_t total);
    uint32_t AskLength(uint32_t presetMs);
    TPrgrsF *ShowProgress();

    PosView Pos;
    qv_info StreamInfo{};
    uint8_t Paused = 0;
    std::atomic<uint8_t> StopThread{0};
    uint8_t Playing = 0;
    uint32_t LoopBegin = 0;
    uint32_t LoopEnd = 0;
    uint32_t EndPos = 0;
    std::string FileName;
    std::string PlugName;
    std::string IniName;
    std::string ExeDir;
    vynplay::ExclusiveLock ExclusiveSem;
    platform::Semaphore *PlayerLock = nullptr;
    platform::Semaphore *ThreadDone = nullptr;
    vyn_instance *Out = nullptr;
    vyn_stream *Stream = nullptr;
    int32_t BufferMs = 0;
    uint32_t LastTick = 0;
    // Written by the loop thread under the player lock; read without it while
    // a decode asks for a length.
    std::atomic<uint32_t> ElapsedMs{0};
    uint32_t Switches = 0;
    TPrgrsF *ProgressForm = nullptr;
    QPlainTextEdit *InfoLines = nullptr;
    QString ItemText;
    std::atomic<int32_t> VolBar{0};
    std::atomic<int32_t> PanBar{0};
    std::atomic<int32_t> PitBar{0};
    uint8_t LoopPosted = 0;
    QObject *LoopWindow = nullptr;
    bool LoopStarted = false;  // shut-down waits only for a thread that started
    bool Decoding = false;     // a decode to a file is under way
};
