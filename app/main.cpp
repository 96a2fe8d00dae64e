// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EndRequests.h"
#include "app/FontConfigReadAhead.h"
#include "app/Undumpable.h"
#include "app/frmMain.h"
#include "app/mdlMain.h"
#include "app/services/Icon.h"
#include "app/services/QtServices.h"
#include "cipher/core/mdlCrypto.h"
#include "yrn_version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One line of the program's own (UTF-8, as the sources are) on standard output or error.
void PrintLine(std::FILE* stream, const std::string& line) {
    std::fputs((line + '\n').c_str(), stream);
    std::fflush(stream);
}

// --help and --version are answered before anything else, with or without a display: the
// status to end with, or nothing when neither was asked.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintLine(stdout, "Использование: yrn — текстовый редактор со встроенным шифром; "
                              "аргументов не принимает, файлы открываются через «Файл → "
                              "Открыть», подробнее: man yrn.");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            PrintLine(stdout, std::string(YRN_PRODUCT_NAME " ") +
                                  std::to_string(YRN_VERSION_MAJOR) + '.' +
                                  std::to_string(YRN_VERSION_MINOR) + '.' +
                                  std::to_string(YRN_VERSION_REVISION));
            return 0;
        }
    }
    return std::nullopt;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? QStringLiteral("%1=«%2»")
                                 .arg(QString::fromLatin1(name), QString::fromLocal8Bit(value))
                                 .toStdString()
                           : std::string(name) + " не задан";
}

// Qt's messages while the window system is being reached. When it cannot be, Qt ends the program
// with a fatal message and a core dump; the user gets one line of ours and status 1 instead.
// Otherwise the messages held back go out as Qt would have put them.
class PlatformStart {
  public:
    explicit PlatformStart(FontConfigReadAhead& fonts) {
        fonts_ = &fonts;
        previous_ = qInstallMessageHandler(&PlatformStart::Hold);
    }
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
    ~PlatformStart() {
        qInstallMessageHandler(previous_);
        fonts_ = nullptr;
        const std::lock_guard lock(mutex_);
        for (const Held& message : held_) {
            const QMessageLogContext context(message.file, message.line, message.function,
                                             message.category);
            previous_(message.type, context, message.text);
        }
        held_.clear();
    }

  private:
    struct Held {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString text;
    };

    // Qt may report from threads of its own while it starts.
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const std::lock_guard lock(mutex_);
        if (type != QtFatalMsg) {
            held_.push_back(
                {type, context.file, context.line, context.function, context.category, text});
            return;
        }
        bool aboutDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
        for (const Held& message : held_)
            aboutDisplay = aboutDisplay ||
                           message.text.contains(QStringLiteral("display"), Qt::CaseInsensitive);
        if (aboutDisplay)
            PrintLine(stderr, "yrn: нет связи с графическим экраном (" + Variable("DISPLAY") +
                                  ", " + Variable("WAYLAND_DISPLAY") +
                                  "), окно открыть негде; запустите YRN в графическом сеансе "
                                  "рабочего стола.");
        else
            PrintLine(stderr, "yrn: оконная система не запустилась: " +
                                  text.section(QLatin1Char('\n'), 0, 0).toStdString());
        // The font reader may be writing fontconfig's cache: ended half-way, it would leave the
        // cache locked for every program.
        if (fonts_)
            fonts_->Wait();
        ::_exit(1);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline FontConfigReadAhead* fonts_ = nullptr;
    static inline std::vector<Held> held_;
    static inline std::mutex mutex_;
};

} // namespace

int main(int argc, char* argv[]) {
#ifndef YRN_DEBUGGABLE
    MakeUndumpable();
#endif
    if (const std::optional<int> status = AnswerInformationRequest(argc, argv))
        return *status;
    // The locale that QApplication takes from the environment, set before the font reader starts
    // rather than while it reads numbers by it.
    std::setlocale(LC_ALL, "");
    FontConfigReadAhead fonts;
    std::optional<PlatformStart> platformStart(std::in_place, fonts);
    QApplication app(argc, argv);
    platformStart.reset();
    fonts.Wait();
    // What is left once Qt has taken its own options (-platform, -style, ...).
    if (argc > 1)
        PrintLine(stderr, "yrn: YRN не принимает аргументов командной строки; файлы "
                          "открываются через «Файл → Открыть».");
    QApplication::setApplicationName(QStringLiteral("YRN"));
    // Docks and Wayland compositors find the menu entry, and with it the icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(YRN_DESKTOP_ID));
    QApplication::setWindowIcon(ProgramIcon());

    // The whole interface is Russian, Qt's own dialogs too, whatever the system's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QtServices services;
    mdlCrypto crypto(services);
    const std::unique_ptr<frmMain> window = Main(services, crypto);
    if (services.ProgramEnded())
        return 1;
    // A signal or the session's end closes the window as its close box does.
    EndRequests ends(*window, services);
    return QApplication::exec();
}
