// Start-up: the single-instance lock, the library's version rule and the
// instance creation, with their message boxes and exit codes. This program
// defines the library's two exports itself, so that a test can choose what
// they answer; they forward to the real library otherwise.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "F_main.h"
#include "window_support.h"

namespace {

uint32_t g_version = VYN_VERSION;
bool g_refuse_instance = false;

// The program needs nothing else of the library by name, so the linker does
// not keep it: the real export is looked up in the library loaded here.
template <typename Fn>
Fn RealExport(const char *name) {
    static void *const library = dlopen(VYNOUT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// Reports every message box on stderr as "box: caption|text|icon" and
// closes it, as a user pressing OK would.
void ReportMessageBoxes() {
    QTimer::singleShot(50, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            std::fprintf(stderr, "box: %s|%s|%s\n", qPrintable(box->windowTitle()), qPrintable(box->text()),
                         box->icon() == QMessageBox::Critical ? "error" : "other");
            std::fflush(stderr);
            box->accept();
        }
        ReportMessageBoxes();
    });
}

}  // namespace

extern "C" VYN_EXPORT uint32_t VYN_STDCALL vyn_version(void) { return g_version; }

extern "C" VYN_EXPORT vyn_instance *VYN_STDCALL vyn_const_utl(void *user, const vyn_utl *utl,
                                                               uint32_t size) {
    if (g_refuse_instance) return nullptr;
    using Create = vyn_instance *(VYN_STDCALL *)(void *, const vyn_utl *, uint32_t);
    return RealExport<Create>("vyn_const_utl")(user, utl, size);
}

namespace {

TEST(Startup, VersionRuleLooksAtTheLow24BitsOnly) {
    for (uint32_t version : {0x2D01u, 0x2F03u, 0xFF002F03u, 0x01FFFFFFu}) {
        g_version = version;
        TMainF form("");
        EXPECT_EQ(form.windowTitle(), "VYNPlay V0.47") << std::hex << version;
    }
    g_version = VYN_VERSION;
}

TEST(StartupDeathTest, LibraryTooOld) {
    for (uint32_t version : {0x2D00u, 0xFF002D00u, 0u}) {
        EXPECT_EXIT(
            {
                g_version = version;
                ReportMessageBoxes();
                TMainF form("");
            },
            ::testing::ExitedWithCode(1), "box: KW Debugger\\|VYNOUT.DLL's version too old\\|error")
            << std::hex << version;
    }
}

TEST(StartupDeathTest, InstanceCannotBeMade) {
    EXPECT_EXIT(
        {
            g_refuse_instance = true;
            ReportMessageBoxes();
            TMainF form("");
        },
        ::testing::ExitedWithCode(1), "box: KW Debugger\\|cannot create VYNOUT instance\\|error");
}

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(StartupDeathTest, SecondInstanceEndsSilently) {
    EXPECT_EXIT(
        {
            ReportMessageBoxes();
            TMainF first("");
            std::fprintf(stderr, "first runs\n");
            TMainF second("");
            std::fprintf(stderr, "second runs\n");
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("first runs"), Not(HasSubstr("second runs")), Not(HasSubstr("box:"))));
}

TEST(StartupDeathTest, LockFileCannotBeMade) {
    EXPECT_EXIT(
        {
            setenv("XDG_RUNTIME_DIR", "/nonexistent/vynplay test", 1);
            ReportMessageBoxes();
            TMainF form("");
        },
        ::testing::ExitedWithCode(1), Not(HasSubstr("box:")));
}

TEST(Startup, LockIsFreeAgainAfterShutDown) {
    for (int round = 0; round < 3; ++round) {
        auto form = std::make_unique<TMainF>("");
        EXPECT_EQ(form->windowTitle(), "VYNPlay V0.47");
    }
}

}  // namespace
