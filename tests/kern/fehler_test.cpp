// What the user is told about a failure: the error's template translated
// into the active language, its values filled in.

#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QException>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace velmor;

TEST(Fehler, VorlageWirdUebersetztUndDannGefuellt) {
    const DateiFehler f(QStringLiteral("Datei konnte nicht ersetzt werden: {0} ({1})"),
                        {QStringLiteral("/tmp/a.pdf"), QStringLiteral("Permission denied")});
    // The German message is filled at once; its own text stays German.
    EXPECT_EQ(f.meldung(), "Datei konnte nicht ersetzt werden: /tmp/a.pdf (Permission denied)");
    EXPECT_STREQ(f.what(), "Datei konnte nicht ersetzt werden: /tmp/a.pdf (Permission denied)");
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(f.text(), "Could not replace file: /tmp/a.pdf (Permission denied)");
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    EXPECT_EQ(f.text(), f.meldung());
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(Fehler, TextJederArtVonFehler) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    const auto text = [](auto fehler) { return fehler::text(std::make_exception_ptr(fehler)); };
    EXPECT_EQ(text(ZustandsFehler(QStringLiteral("Dokument ist geschlossen"))), "Document is closed");
    EXPECT_EQ(text(FormatFehler(QStringLiteral("Kein startxref"))), "No startxref");
    EXPECT_EQ(text(std::bad_alloc()), "Not enough memory");
    EXPECT_EQ(text(std::runtime_error("plain")), "plain");
    EXPECT_EQ(text(42), "Unknown error");
    // A failure that a future's continuation wrapped.
    QFuture<int> f = QtConcurrent::run([]() -> int { throw FormatFehler(QStringLiteral("Kein startxref")); });
    std::exception_ptr verpackt;
    try {
        f.then([](int) { return 0; }).waitForFinished();
    } catch (...) {
        verpackt = std::current_exception();
    }
    ASSERT_TRUE(verpackt);
    EXPECT_EQ(fehler::text(verpackt), "No startxref");
    Sprache::setzeGewaehlt(std::nullopt);
}
