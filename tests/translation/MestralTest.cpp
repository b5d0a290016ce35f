// The message libraries Dll/<lang>/libMestral.so and GetUnitText.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "MestralText.h"
#include "QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace pardova;

namespace {

// Joins the test binary folder and mestralRelativePath, which gives "Dll/1031/libMestral.so" for
// 1031, as the next test checks.
QString library(int lang) {
    return QString::fromStdString(pardova::test::binDir()) + u'/' + mestralRelativePath(lang);
}

}  // namespace

// For 1033 and 2052, unit 1 (the caption) is not empty and unit 2 holds exactly one %s. CJK
// ideographs appear only in the 2052 texts. Units 3 and -1 come back empty.
TEST(Mestral, EachShippedLanguageGivesItsCaptionAndItsQuestionWithOnePlaceholder) {
    // Matches one character of the CJK Unified Ideographs block, U+4E00 to U+9FFF.
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (int lang : {1033, 2052}) {
        SCOPED_TRACE(lang);
        const QString caption = GetUnitText(library(lang), 1);
        const QString question = GetUnitText(library(lang), 2);
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_EQ(question.count(QStringLiteral("%s")), 1);
        EXPECT_EQ(question.contains(chinese), lang == 2052);
        EXPECT_EQ(caption.contains(chinese), lang == 2052);
        EXPECT_EQ(GetUnitText(library(lang), 3), QString());
        EXPECT_EQ(GetUnitText(library(lang), -1), QString());
    }
    // Loaded and freed on every call: the same text again.
    EXPECT_EQ(GetUnitText(library(2052), 1), GetUnitText(library(2052), 1));
}

// Each of these gives an empty string rather than an error: a language with no library, an empty
// path, a file that is not a shared object, and a real library without the export.
TEST(Mestral, AMissingLibraryOrExportGivesEmptyText) {
    EXPECT_EQ(mestralRelativePath(1031), QStringLiteral("Dll/1031/libMestral.so"));
    EXPECT_EQ(GetUnitText(library(1031), 1), QString());
    EXPECT_EQ(GetUnitText(QString(), 1), QString());
    pardova::test::TempDir dir;
    pardova::test::writeFile(dir.file("libMestral.so"), "not a library");
    EXPECT_EQ(GetUnitText(QString::fromStdString(dir.file("libMestral.so")), 1), QString());
    // A real library without the export.
    EXPECT_EQ(GetUnitText(QStringLiteral("libm.so.6"), 1), QString());
}
