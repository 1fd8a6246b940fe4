// quillon [BOOK.chm]
// quillon --screenshot FILE.png [BOOK.chm]
#include "app/AppStyle.h"
#include "app/ContentsView.h"
#include "app/MainFrame.h"
#include "app/QuillonApp.h"
#include "app/ToolbarIcons.h"
#include "book/ContentsModel.h"
#include "book/PreparedBook.h"
#include "display/HtmlView.h"
#include "platform/MessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>

#include <cstdio>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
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

// Processor time of the whole process so far (every thread, also those that have ended).
double ProcessorMilliseconds() {
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return -1;
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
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

    // The book named on the command line opens on a worker thread while the toolkit starts and
    // the window is made; the document takes it when it opens that file. The locale is set first,
    // as the application object would, so that the worker converts text as the open would after
    // it, and so that the worker never runs beside a change of it.
    std::unique_ptr<CPreparedBook> prepared;
    if (rest.size() == 1 && (!rest[0].startsWith(u'-') || rest[0] == QLatin1String("-"))) {
        std::setlocale(LC_ALL, "");
        prepared = std::make_unique<CPreparedBook>(rest[0]);
    }

    QApplication application(argc, argv);
    InstallAppStyle();
    QApplication::setWindowIcon(ApplicationIcon());
    CQuillonApp app;
    app.SetPreparedBook(std::move(prepared));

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
    // The window is on show and drawn, its page laid out and its tree filled: the moment the
    // line below reports, printed before the picture is taken and written so that writing it
    // does not count.
    const double shownMs = MillisecondsSinceProcessStart();
    if (app.QuitRequested())
        return app.ExitCode();
    std::printf("quillon: %s shown %.0f ms after the process started (processor time %.1f ms), "
                "%lld contents items in the tree; writing the picture to %s\n",
                rest.isEmpty() ? "window" : "default topic", shownMs, ProcessorMilliseconds(),
                ContentsItemsInView(*frame), screenshot.toLocal8Bit().constData());
    std::fflush(stdout);
    // Drawing the window again into the picture, with every image the page asks for.
    const QPixmap picture = frame->grab();
    if (!picture.save(screenshot, "PNG")) {
        std::fprintf(stderr, "quillon: cannot write %s\n", screenshot.toLocal8Bit().constData());
        return 1;
    }
    frame->close();
    return 0;
}
