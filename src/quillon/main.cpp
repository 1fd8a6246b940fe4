// quillon [BOOK.chm]
// quillon --screenshot FILE.png [BOOK.chm]
#include "app/ContentsView.h"
#include "app/MainFrame.h"
#include "app/QuillonApp.h"
#include "app/ToolbarIcons.h"
#include "book/ContentsModel.h"
#include "display/HtmlView.h"
#include "platform/MessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: quillon [BOOK.chm]\n"
               "       quillon --screenshot FILE.png [BOOK.chm]\n"
               "       quillon --help | --version\n",
               out);
}

// Milliseconds since this process was started by the kernel, at the kernel's clock-tick
// resolution; -1 when it cannot be told.
double MillisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* p = text.c_str() + close + 2;
    // Field 3 is the state; the start time is field 22.
    for (int field = 3; field < 22 && *p; ++field) {
        p = std::strchr(p, ' ');
        if (!p)
            return -1;
        ++p;
    }
    const double startTicks = std::strtod(p, nullptr);
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startTicks / ticksPerSecond) * 1000.0;
}

// Items of the contents that the contents view can show (all of them once the tree is filled).
long long ContentsItemsInView(const CMainFrame& frame) {
    const auto* view =
        frame.m_pContentsView ? qobject_cast<QAbstractItemView*>(frame.m_pContentsView->Widget())
                              : nullptr;
    const auto* model = view ? qobject_cast<const CContentsModel*>(view->model()) : nullptr;
    return model ? model->PublishedCount() : 0;
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    QString screenshot;
    QStringList rest;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::fputs("quillon " QUILLON_VERSION "\n", stdout);
            return 0;
        }
        if (arg == QLatin1String("--screenshot")) {
            if (i + 1 >= argc) {
                PrintUsage(stderr);
                return 2;
            }
            screenshot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        rest.append(arg);
    }
    if (rest.size() > 1) {
        PrintUsage(stderr);
        return 2;
    }
    // A picture needs no screen: without one, draw offscreen.
    if (!screenshot.isEmpty() && !HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    CQuillonApp app;

    if (screenshot.isEmpty()) {
        SetMessageBoxHandler([](const QString& text) {
            const QString caption = MessageBoxCaption();
            QMessageBox box(QMessageBox::NoIcon,
                            caption.isEmpty() ? QStringLiteral("Quillon") : caption, text,
                            QMessageBox::Ok, g_pMainFrame);
            box.exec();
        });
    }
    // Else messages go to standard error: nobody is there to press OK.

    if (screenshot.isEmpty())
        return app.Run(rest);

    if (!app.StartUp(rest))
        return app.QuitRequested() ? app.ExitCode() : 1;
    CMainFrame* frame = app.MainFrame();
    QApplication::processEvents();
    // Drawing the window lays the topic out, with every picture it asks for.
    const QPixmap picture = frame->grab();
    const double shownMs = MillisecondsSinceProcessStart();
    if (app.QuitRequested())
        return app.ExitCode();
    if (!picture.save(screenshot, "PNG")) {
        std::fprintf(stderr, "quillon: cannot write %s\n", screenshot.toLocal8Bit().constData());
        return 1;
    }
    std::printf("quillon: %s shown %.0f ms after the process started, %lld contents items in "
                "the tree; picture in %s\n",
                rest.isEmpty() ? "window" : "default topic", shownMs, ContentsItemsInView(*frame),
                screenshot.toLocal8Bit().constData());
    frame->close();
    return 0;
}
