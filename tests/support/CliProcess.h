#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// One run of the built quillon-cli as a separate process.
struct CliRun {
    bool finished = false; // ended within two minutes
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1; // the exit code; -1 unless it ended normally
    QByteArray out;
    QByteArray err;
};

// Runs quillon-cli with args and waits for it to end.
CliRun RunCli(const QStringList& args);
