// Turns the translators' text files into the shipped language data.
//
//   pardova-textgen --seeds DIR FILE...           writes DIR/Compnt.json and DIR/Dial.json
//   pardova-textgen --mestral LANG OUT FILE...    writes the texts of Dll/LANG/libMestral.so
//                                                 as C++ table rows
//   pardova-textgen --export DB LANG OUT          writes the rows of language LANG in the
//                                                 language database DB (texts captured in the
//                                                 program) as a text file
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "LanguageDb.h"
#include "TextSource.h"

namespace {

int fail(const QString &text) {
    std::fprintf(stderr, "pardova-textgen: %s\n", qPrintable(text));
    return 1;
}

bool writeIfChanged(const QString &path, const QByteArray &data) {
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == data) return true;
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

// A C string literal of UTF-8 bytes; every byte outside printable ASCII as a 3-digit octal escape.
QByteArray cLiteral(const QString &text) {
    QByteArray out = "\"";
    for (unsigned char c : text.toUtf8()) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?')
            out += char(c);
        else
            out += QByteArray("\\") + QByteArray::number(c, 8).rightJustified(3, '0');
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 3) return fail(QStringLiteral("usage: --seeds DIR FILE... | --mestral LANG OUT FILE..."));
    const QString mode = args.takeFirst();
    if (mode == QStringLiteral("--export")) {
        if (args.size() != 3) return fail(QStringLiteral("usage: --export DB LANG OUT"));
        if (!QFile::exists(args.at(0))) return fail(QStringLiteral("no such database: ") + args.at(0));
        pardova::SourceLanguage language;
        QString error;
        {
            pardova::LanguageConnection conn(args.at(0));
            if (!conn.isOpen()) return fail(conn.openError());
            if (!pardova::readLanguageRows(conn.db(), args.at(1).toInt(), &language, &error)) return fail(error);
        }
        if (!writeIfChanged(args.at(2), pardova::formatLanguage(language).toUtf8()))
            return fail(QStringLiteral("cannot write ") + args.at(2));
        return 0;
    }
    QString outDir, outFile;
    int lang = 0;
    if (mode == QStringLiteral("--seeds")) {
        outDir = args.takeFirst();
    } else if (mode == QStringLiteral("--mestral") && args.size() >= 3) {
        lang = args.takeFirst().toInt();
        outFile = args.takeFirst();
    } else {
        return fail(QStringLiteral("unknown mode ") + mode);
    }
    pardova::TextSource source;
    QString error;
    for (const QString &file : args)
        if (!source.parseFile(file, &error)) return fail(error);

    if (!outDir.isEmpty()) {
        QDir().mkpath(outDir);
        if (!writeIfChanged(QDir(outDir).filePath(QStringLiteral("Compnt.json")), source.componentSeed()) ||
            !writeIfChanged(QDir(outDir).filePath(QStringLiteral("Dial.json")), source.dialogSeed()))
            return fail(QStringLiteral("cannot write the seed files in ") + outDir);
        return 0;
    }
    if (!source.languages.contains(lang)) return fail(QStringLiteral("no texts for language %1").arg(lang));
    QByteArray rows = "// Generated from translation/texts; edit the text files instead.\n";
    const auto &units = source.languages[lang].units;
    for (auto it = units.begin(); it != units.end(); ++it)
        rows += "{" + QByteArray::number(it.key()) + ", " + cLiteral(it.value()) + "},\n";
    if (!writeIfChanged(outFile, rows)) return fail(QStringLiteral("cannot write ") + outFile);
    return 0;
}
