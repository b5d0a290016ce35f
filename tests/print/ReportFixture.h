// What the report tests share: a temporary folder whose language database is built from the
// shipped seed files (the library is pointed at it), lists made the way the windows make them,
// and the text of a PDF as pdftotext lays it out.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "LanguageDb.h"
#include "Print.h"
#include "UserPrompt.h"
#include "tests/support/TestSupport.h"
#include "tests/translation/QtPrinters.h"

// Texts in the failure messages.
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString();
}
inline std::ostream &operator<<(std::ostream &os, const QStringList &l) {
    return os << '[' << l.join(u'|').toStdString() << ']';
}

namespace pardova::test {

// A list as a window hands it over: a field written "@name" is named under PrintFieldRole (the
// column shows another caption), any other by the column's caption.
inline std::unique_ptr<QStandardItemModel> listOf(const QStringList &fields, const std::vector<QStringList> &rows) {
    auto model = std::make_unique<QStandardItemModel>(int(rows.size()), int(fields.size()));
    for (int c = 0; c < fields.size(); ++c) {
        if (fields[c].startsWith(u'@')) {
            model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Caption %1").arg(c));
            model->setHeaderData(c, Qt::Horizontal, fields[c].mid(1), print::PrintFieldRole);
        } else {
            model->setHeaderData(c, Qt::Horizontal, fields[c]);
        }
    }
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            model->setItem(r, c, new QStandardItem(rows[r][c]));
    return model;
}

// Runs a tool of poppler-utils; its standard output, empty after a failure of the test.
inline QString runTool(const QString &tool, const QStringList &arguments) {
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString()
                      << " failed (install poppler-utils): " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF file as text laid out like the page.
inline QStringList pdfPages(const QString &path) {
    QStringList pages =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The lines of a page that hold something.
inline QStringList linesOf(const QString &page) {
    QStringList lines = page.split(u'\n');
    lines.removeIf([](const QString &l) { return l.trimmed().isEmpty(); });
    return lines;
}

// The first line of the page holding every part, left to right.
inline QString lineWith(const QString &page, const QStringList &parts) {
    for (const QString &line : page.split(u'\n')) {
        qsizetype at = 0;
        bool all = true;
        for (const QString &part : parts) {
            at = line.indexOf(part, at);
            if (at < 0) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) return line;
    }
    return {};
}

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = QString::fromStdString(dir.path());
        ScriptedPrompt prompt;
        ASSERT_TRUE(CheckLanguageDb(home, prompt, QString::fromStdString(binDir())))
            << (prompt.shown().empty() ? QString() : prompt.shown().back().text);
        PrintSetLanguageDatabase(QFile::encodeName(home + QStringLiteral("/db/Language.db")).constData());
    }

    QString file(const QString &name) const { return QDir(home).filePath(name); }

    // The report as a PDF, page by page; fails the test when it cannot be written.
    QStringList printed(const QAbstractItemModel &model, int report, int language = 1033) {
        const QString path = file(QStringLiteral("report-%1-%2.pdf").arg(report).arg(language));
        QString error;
        const int pages = print::WriteReportPdf(model, report, language, path, &error);
        EXPECT_GT(pages, 0) << error.toStdString();
        const QStringList text = pdfPages(path);
        EXPECT_EQ(text.size(), pages);
        return text;
    }

    TempDir dir;
    QString home;
};

}  // namespace pardova::test
