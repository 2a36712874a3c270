// velmora-sample: writes the sample warehouse into a folder.
//   velmora-sample DIR [--fact-rows N] [--seed S] [--no-side-tables]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "app/errors.h"
#include "tools/sample.h"
#include "tools/sample_cli.h"

// Exit codes: 0 when the sample is written, 1 when generate() throws VlError, 2 for a bad command
// line.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList args = app.arguments();
    // The first argument is the program's own name, which the parser would otherwise take for the
    // folder.
    args.removeFirst();
    QString problem;
    auto options = vl::sample::parseSampleArguments(args, problem);
    if (!options) {
        err << problem << "\n"
            << "usage: velmora-sample DIR [--fact-rows N] [--seed S] [--no-side-tables]\n";
        return 2;
    }
    // Flushed line by line so that progress shows while generate() still runs.
    options->progress = [&](const QString& line) { out << line << "\n" << Qt::flush; };
    QElapsedTimer timer;
    timer.start();
    try {
        vl::sample::generate(*options);
    } catch (const vl::VlError& e) {
        err << e.description() << "\n";
        return 1;
    }
    out << "Sample written to " << options->folder << " in " << timer.elapsed() / 1000.0 << " s\n";
    return 0;
}
