/*
 * Runs the command-line program with the given arguments, waiting up to two minutes, and returns
 * whether it finished, its exit status, its exit code only after a normal exit, and its standard
 * output and error read separately.
 */
#include "support/CliProcess.h"

CliRun RunCli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(QUILLON_CLI), args);
    CliRun run;
    run.finished = process.waitForFinished(120000);
    run.status = process.exitStatus();
    if (run.finished && run.status == QProcess::NormalExit)
        run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
