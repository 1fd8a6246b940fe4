/* Runs a program and measures it from outside, for the process benchmarks (C and C++):
 *
 *  - the whole process: wall time from spawn to exit, user plus system time and peak resident
 *    size (wait4);
 *  - with a marker: the moment the first line of the program's standard output that contains the
 *    marker arrives through a pipe (wall time from spawn), and the processor time the program
 *    states on that line as "processor time N ms" (its CLOCK_PROCESS_CPUTIME_ID, which counts
 *    every thread, also those that have ended: /proc/PID/task/ from outside would miss those).
 *
 * The program's standard output is read to its end and kept in a file when one is named. */
#ifndef QUILLON_BENCH_MARKED_RUN_H
#define QUILLON_BENCH_MARKED_RUN_H

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" char** environ;
#else
extern char** environ;
#endif

struct MarkedRun {
    long long wallUs;     /* spawn to exit */
    long long cpuUs;      /* user and system time of the whole run */
    long maxRssKb;        /* peak resident size */
    long long markWallUs; /* spawn to the marked line; -1 when no such line came */
    long long markCpuUs;  /* processor time stated on that line; -1 when not stated */
    int exitCode;         /* the exit status, 128 + signal, or 127 when it could not run */
};

static inline long long MarkedRunNowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* "processor time N ms" anywhere in line, in microseconds; -1 when absent. */
static inline long long MarkedRunStatedCpuUs(const char* line) {
    static const char kSaid[] = "processor time ";
    const char* at = strstr(line, kSaid);
    if (!at)
        return -1;
    char* end = NULL;
    const double ms = strtod(at + sizeof kSaid - 1, &end);
    if (end == at + sizeof kSaid - 1 || strncmp(end, " ms", 3) != 0 || ms < 0)
        return -1;
    return (long long)(ms * 1000.0 + 0.5);
}

/* Runs argv (argv[0] looked up in PATH); marker may be NULL; the program's standard output goes
 * to outputPath when not NULL, its standard error to /dev/null when quiet is set. Returns 0 when
 * the program ran (whatever its exit status), -1 when it could not be started or waited for. */
static inline int RunMarked(char* const* argv, const char* marker, const char* outputPath,
                            int quiet, struct MarkedRun* run) {
    run->wallUs = run->cpuUs = 0;
    run->maxRssKb = 0;
    run->markWallUs = run->markCpuUs = -1;
    run->exitCode = 127;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const long long start = MarkedRunNowUs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    FILE* output = outputPath ? fopen(outputPath, "we") : NULL;
    /* Lines are gathered up to this length; a longer one is looked at in pieces. */
    char line[4096];
    size_t used = 0;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const long long now = MarkedRunNowUs();
        if (output)
            fwrite(chunk, 1, (size_t)got, output);
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            const int endOfLine = c == '\n';
            if (!endOfLine)
                line[used++] = c;
            if (endOfLine || used == sizeof line - 1) {
                line[used] = 0;
                if (marker && run->markWallUs < 0 && strstr(line, marker)) {
                    run->markWallUs = now - start;
                    run->markCpuUs = MarkedRunStatedCpuUs(line);
                }
                used = 0;
            }
        }
    }
    if (used > 0 && marker && run->markWallUs < 0) { /* a last line without its end */
        line[used] = 0;
        if (strstr(line, marker)) {
            run->markWallUs = MarkedRunNowUs() - start;
            run->markCpuUs = MarkedRunStatedCpuUs(line);
        }
    }
    close(pipeEnds[0]);
    if (output)
        fclose(output);
    int status = 0;
    struct rusage usage;
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != pid)
        return -1;
    run->wallUs = MarkedRunNowUs() - start;
    run->cpuUs = ((long long)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                 usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    run->maxRssKb = usage.ru_maxrss;
    run->exitCode =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return 0;
}

#endif
