// How long the analyser's process lingers after "Exit" on the simulated card, and that no exit
// step is dropped on the way.
//
// Each run starts this program again as a child: the analyser as the application object
// builds it (the card library loaded from this folder, the macro engine, the profile and the
// default files in a fresh program folder), on the offscreen platform, with the message boxes
// counted rather than shown. The child answers the initialization dialog with "Setup", waits
// for the start-up tick, shows the trace window, starts monitoring and frame sending, lets
// the capture run, notes the time and chooses "Exit". The parent takes the time when the
// child's process has ended (waitpid), so the figure holds everything after Exit: the
// windows' shutdown, the card's close, the exit saves and the process's own teardown.
//
// Steps checked in every run: the library saw Frame Stop, then Monitor Stop, then Close; the
// trace window's settings, the event actions and the default trigger and frame files were
// written (the files were not there before Exit).
//
// Figures: the time from Exit to the end of the process, median and worst of the runs, and
// the child's own split (Exit to the end of the main window's run, to the end of main()).
// Target: every run under 200 ms with every step. The exit status is 0 when it is met.
//
// Usage: bench_exit [RUNS]   (default 10)

// Standard library
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// System
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

// Project
#include "canalyzerapp.h"
#include "cardlibrary.h"
#include "cinitdlg.h"
#include "cmaindlg.h"
#include "commandnumbers.h"
#include "ctracedlg.h"
#include "maincommandstate.h"
#include "messagesink.h"

extern char **environ;

namespace {

using namespace velmora;

constexpr double kTargetMs = 200;
// How long the capture and the sending run before Exit.
constexpr int kCaptureMs = 400;

double NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// ---------------------------------------------------------------- the child

class CountingSink : public MessageSink {
public:
    int shown = 0;
    void showMessage(MessageOwner, const std::string &text) override
    {
        ++shown;
        std::fprintf(stderr, "bench_exit: message \"%s\"\n", text.c_str());
    }
    Answer askYesNo(MessageOwner, const std::string &text) override
    {
        showMessage(MessageOwner::MainWindow, text);
        return Answer::No;
    }
};

// The card library's operations, with the exit's three calls noted in the order they come.
CardFunctions gReal;
std::string gSteps;
std::int32_t NotedFrameStop(CardSession *s)
{
    gSteps += "FrameStop ";
    return gReal.FrameStop(s);
}
std::int32_t NotedMonStop(CardSession *s)
{
    gSteps += "MonStop ";
    return gReal.MonStop(s);
}
double gCloseMs = 0;
std::int32_t NotedClose(CardSession *s)
{
    gSteps += "Close ";
    const double start = NowMs();
    const std::int32_t result = gReal.Close(s);
    gCloseMs = NowMs() - start;
    return result;
}

template <class T>
T *Control(QWidget *window, int id)
{
    for (T *child : window->findChildren<T *>())
        if (child->property("controlId").toInt() == id && child->window() == window)
            return child;
    return nullptr;
}

// Runs `step` once `ready` holds, checking every 5 ms; gives up (ending the loop) after 10 s.
void When(std::function<bool()> ready, std::function<void()> step)
{
    auto *timer = new QTimer(qApp);
    const double deadline = NowMs() + 10000;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, step, deadline] {
        if (ready()) {
            timer->deleteLater();
            timer->stop();
            step();
        } else if (NowMs() > deadline) {
            std::fprintf(stderr, "bench_exit: the program did not get there\n");
            std::exit(3);
        }
    });
    timer->start(5);
}

bool Exists(const std::string &dir, const char *name)
{
    return std::filesystem::exists(std::filesystem::path(dir) / name);
}

int RunChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string home = qEnvironmentVariable("VELMORA_HOME").toStdString();
    std::string error;
    auto library = CardLibrary::load(
        QCoreApplication::applicationDirPath().toStdString() + "/libbrondel.so", error);
    if (!library) {
        std::fprintf(stderr, "bench_exit: %s\n", error.c_str());
        return 1;
    }
    gReal = library->functions();
    CardFunctions noted = gReal;
    noted.FrameStop = NotedFrameStop;
    noted.MonStop = NotedMonStop;
    noted.Close = NotedClose;

    CountingSink messages;
    CAnalyzerApp analyser(CAnalyzerApp::Parts{&messages, &noted, nullptr, nullptr});
    if (analyser.prepare({"--card", "sim"}, error) != 0) {
        std::fprintf(stderr, "bench_exit: %s\n", error.c_str());
        return 1;
    }
    When([] { return qobject_cast<CInitDlg *>(QApplication::activeModalWidget()) != nullptr; },
         [] { Control<QAbstractButton>(QApplication::activeModalWidget(), 1)->click(); });
    std::unique_ptr<CMainDlg> main = analyser.createMainWindow();
    CMainDlg *window = main.get();
    double exitAt = 0;
    bool filesBefore = true;
    When([window] { return window->commandState().phase() == MainCommandState::Phase::Ready; },
         [&] {
             window->runCommand(command::TraceButton);
             CTraceDlg *trace = window->traceWindow();
             Control<QAbstractButton>(trace, 1019)->click();  // Monitor Start
             Control<QAbstractButton>(trace, 1021)->click();  // Frame Start
             QTimer::singleShot(kCaptureMs, window, [&, window] {
                 filesBefore = Exists(home, "velmora.trd") || Exists(home, "velmora.frd");
                 gSteps.clear();
                 exitAt = NowMs();
                 window->action(command::Exit)->trigger();
             });
         });
    main->exec();
    const double runEnded = NowMs();
    main.reset();
    const double windowGone = NowMs();
    std::printf("exit-at %.3f\nrun-ended %.3f\nwindow-gone %.3f\nsteps %s\nfiles-before %d\n"
                "messages %d\nclose-ms %.3f\n",
                exitAt, runEnded, windowGone, gSteps.c_str(), filesBefore ? 1 : 0,
                messages.shown, gCloseMs);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------- the parent

struct Run {
    double totalMs = 0;      // Exit to the end of the process
    double runMs = 0;        // Exit to the end of the main window's modal run
    double windowMs = 0;     // Exit to the main window destroyed (card closed, saves done)
    double closeMs = 0;      // of which the card library's Close
    std::string problem;     // empty when every step was there
};

std::string ReadAll(int fd)
{
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    return out;
}

double Field(const std::string &output, const std::string &name)
{
    const std::size_t at = output.find(name + " ");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + name.size() + 1);
}

std::string Line(const std::string &output, const std::string &name)
{
    const std::size_t at = output.find(name + " ");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 1;
    return output.substr(start, output.find('\n', start) - start);
}

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Run RunOnce(const char *self)
{
    Run run;
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
    setenv("VELMORA_HOME", homePath.c_str(), 1);
    int out[2];
    if (pipe(out) != 0) {
        run.problem = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char childFlag[] = "--child";
    char *args[] = {const_cast<char *>(self), childFlag, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        run.problem = std::strerror(spawned);
        return run;
    }
    // The child's output ends when its process does; the end is taken after waitpid.
    const std::string output = ReadAll(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double ended = NowMs();

    const double exitAt = Field(output, "exit-at");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || exitAt <= 0) {
        run.problem = "the child failed (status " + std::to_string(status) + ")";
        return run;
    }
    run.totalMs = ended - exitAt;
    run.runMs = Field(output, "run-ended") - exitAt;
    run.windowMs = Field(output, "window-gone") - exitAt;
    run.closeMs = Field(output, "close-ms");

    const std::string steps = Line(output, "steps");
    if (steps != "FrameStop MonStop Close ")
        run.problem += "library calls after Exit: \"" + steps + "\"; ";
    if (Field(output, "files-before") != 0)
        run.problem += "the default files were there before Exit; ";
    if (Field(output, "messages") != 0)
        run.problem += "message boxes were shown; ";
    for (const char *name : {"velmora.trd", "velmora.frd"})
        if (!Exists(homePath, name))
            run.problem += std::string(name) + " was not written; ";
    const std::string profile = FileText(homePath + "/velmora.INI");
    for (const char *key : {"Ascroll=", "Dtime=", "Continue=", "[EactMstart]", "[EactHilight]"})
        if (profile.find(key) == std::string::npos)
            run.problem += std::string("the profile lacks ") + key + "; ";
    return run;
}

int RunParent(const char *self, int runs)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("BRONDEL_SIM_CLOCK", "realtime", 1);
    unsetenv("BRONDEL_SCENARIO");
    std::vector<Run> done;
    bool allSteps = true;
    std::printf("run  Exit->process end  (->run ended, ->window destroyed; Close took)\n");
    for (int i = 0; i < runs; ++i) {
        Run run = RunOnce(self);
        if (!run.problem.empty()) {
            std::printf("%3d  %s\n", i + 1, run.problem.c_str());
            allSteps = false;
            if (run.totalMs <= 0)
                continue;
        }
        std::printf("%3d  %8.1f ms  (%6.1f, %6.1f; %6.1f)\n", i + 1, run.totalMs, run.runMs,
                    run.windowMs, run.closeMs);
        done.push_back(run);
    }
    if (done.empty())
        return 1;
    std::vector<double> totals;
    for (const Run &r : done)
        totals.push_back(r.totalMs);
    std::sort(totals.begin(), totals.end());
    const double worst = totals.back();
    std::printf("Exit to the end of the process: median %.1f ms, worst %.1f ms over %zu runs "
                "(target: every run under %.0f ms, every exit step done)\n",
                totals[totals.size() / 2], worst, totals.size(), kTargetMs);
    return worst < kTargetMs && allSteps ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The child is this same program, found through /proc so that a relative start works.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return RunParent(self.c_str(), runs);
}
