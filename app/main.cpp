#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "app_paths.h"
#include "batch.h"
#include "main_form.h"
#include "settings_store.h"
#include "stage_wiring.h"
#include "taskbar.h"
#include "translations.h"

using namespace slidora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Slidora For PowerPoint"));

    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        args.push_back(arg.toStdString());
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kBatchUsage, stdout);
        return 0;
    }
    std::optional<BatchOptions> batch;
    try {
        batch = ParseBatchArguments(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n%s", error.what(), kBatchUsage);
        return 2;
    }

    const std::string programFolder = ProgramFolderOf(ProgramFile());
    JobSettings settings;
    SettingsStore store(SettingsStore::DefaultFilePath());
    Translations translations(programFolder + "translations");
    JobEnvironment environment{GetAppDataFolder, [programFolder] { return programFolder; }, ShowTaskbar};
    TmainForm form(settings, store, translations, MakeJobStages(), environment);
    form.show();
    return batch ? RunBatch(form, *batch, MakeDvdImageWriter(), stdout) : app.exec();
}
