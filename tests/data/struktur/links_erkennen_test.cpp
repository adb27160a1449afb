// Web and e-mail addresses: the pattern and its trimming, the boxes that
// become links, and links added to a document and saved.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/struktur/links_erkennen.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// One 6-point box per character, lines 20 points apart from y 700 down.
QList<PdfRechteck> boxen(const QString& text) {
    QList<PdfRechteck> b;
    double x = 50, y = 700;
    for (const QChar c : text) {
        if (c == u'\n') {
            b << PdfRechteck{x, y, x, y};
            x = 50;
            y -= 20;
            continue;
        }
        // Boxes come with their corners either way round.
        b << PdfRechteck{x + 6, y + 10, x, y};
        x += 6;
    }
    return b;
}

QStringList ziele(const QList<AnmerkungPtr>& links) {
    QStringList z;
    for (const AnmerkungPtr& a : links)
        z << a->text;
    return z;
}

}  // namespace

TEST(LinksErkennen, AdressenUndIhreZiele) {
    const struct {
        QString text;
        QList<GefundeneAdresse> gefunden;
    } faelle[] = {
        {"Siehe www.example.org.", {{{6, 21}, "https://www.example.org"}}},
        {"WWW.Example.org und HTTP://Example.org/A?b=1,", {{{0, 15}, "https://WWW.Example.org"}, {{20, 44}, "HTTP://Example.org/A?b=1"}}},
        {"Post an max.muster+x@mail.example.de!", {{{8, 36}, "mailto:max.muster+x@mail.example.de"}}},
        {"https://example.org/~max@host", {{{0, 29}, "https://example.org/~max@host"}}},
        {"(https://a.de/x) <www.b.de>", {{{1, 15}, "https://a.de/x"}, {{18, 26}, "https://www.b.de"}}},
        {"awww.example.org 1www.example.org .www.example.org -www.x.de", {}},
        {"www.; a@b.c x@y.de", {{{12, 18}, "mailto:x@y.de"}}},
        {QStringLiteral("Grüße an ä@example.de"), {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(links_erkennen::webadressenFinden(f.text), f.gefunden) << f.text.toStdString();
    EXPECT_EQ(links_erkennen::_zuschneiden("www.a.de.,;:!?'\""), "www.a.de");
    // A mail address's part before the at sign has at most 64 characters.
    const QString lang64 = QString(64, u'b'), lang65 = QString(65, u'b');
    EXPECT_EQ(links_erkennen::webadressenFinden(lang64 + QStringLiteral("@x.de")),
              (QList<GefundeneAdresse>{{{0, 69}, "mailto:" + lang64 + "@x.de"}}));
    EXPECT_TRUE(links_erkennen::webadressenFinden(lang65 + QStringLiteral("@x.de")).isEmpty());
}

TEST(LinksErkennen, ZeilenboxenUndSchonVerlinkteAdressen) {
    const QString text = "Web: www.example.org\nund https://example.org/lang\nweiter";
    const QList<PdfRechteck> b = boxen(text);
    const QList<AnmerkungPtr> links = links_erkennen::_seiteVerlinken(text, b, {});
    ASSERT_EQ(ziele(links), (QStringList{"https://www.example.org", "https://example.org/lang"}));
    const AnmerkungPtr& a = links[0];
    EXPECT_EQ(a->art, AnmerkungsArt::link);
    EXPECT_EQ(a->farbe, 0xFFD32F2Fu);
    EXPECT_EQ(a->breite, 2);
    EXPECT_EQ(a->punkte, (QList<PdfPunkt>{{80 - 0.5, 710.5}, {170 + 0.5, 699.5}}));
    // Covered by an old link, even when it only touches a box.
    EXPECT_EQ(ziele(links_erkennen::_seiteVerlinken(text, b, {{170, 695, 300, 700}})),
              QStringList{"https://example.org/lang"});
    EXPECT_TRUE(links_erkennen::_seiteVerlinken("", {}, {}).isEmpty());
}

TEST(LinksErkennen, VerlinkenSpeichernUndKeinZweitesMal) {
    QList<test::TestSeite> seiten(2);
    seiten[0].inhalt = test::textInhalt("Siehe www.example.org. Post: max@example.de", 72, 700);
    seiten[1].inhalt = test::textInhalt("Schon verlinkt: https://velmor.example/", 72, 700) +
                       test::textInhalt("ohne Adresse", 72, 600);
    seiten[1].zusatz = "/Annots [<< /Type /Annot /Subtype /Link /Rect [160 690 300 720] "
                       "/A << /S /URI /URI (https://velmor.example/) >> >>]";
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfAusSeiten(seiten), "adressen.pdf"));
    QList<MusterSeite> musterSeiten;
    for (const SeitenEintragPtr& e : m->eintraege())
        musterSeiten << MusterSeite{e->seite->dokument()->handle(), e->seite->nummer() - 1};
    const QMap<int, QList<AnmerkungPtr>> neu = test::warteAuf(links_erkennen::webadressenVerlinken(musterSeiten, {}));
    ASSERT_EQ(neu.keys(), QList<int>{0});
    EXPECT_EQ(ziele(neu[0]), (QStringList{"https://www.example.org", "mailto:max@example.de"}));
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*m, neu);

    // A second run, with the links the model now has, finds nothing new.
    QMap<int, QList<PdfRechteck>> vorhanden;
    for (int i = 0; i < m->seitenzahl(); ++i)
        for (const AnmerkungPtr& a : m->eintraege()[i]->anmerkungen)
            if (a->art == AnmerkungsArt::link)
                vorhanden[i] << a->umriss();
    EXPECT_TRUE(test::warteAuf(links_erkennen::webadressenVerlinken(musterSeiten, vorhanden)).isEmpty());

    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    // Every URI action of the file, in objects of their own and in the
    // annotation the untouched page holds inline.
    const QJsonObject objekte = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    QStringList uris;
    const std::function<void(const QJsonValue&)> sammeln = [&](const QJsonValue& w) {
        if (w.isArray()) {
            for (const QJsonValue& x : w.toArray())
                sammeln(x);
        } else if (w.isObject()) {
            const QJsonObject o = w.toObject();
            if (o.value("/S").toString() == "/URI")
                uris << o.value("/URI").toString();
            for (const QJsonValue& x : o)
                sammeln(x);
        }
    };
    sammeln(objekte);
    uris.sort();
    EXPECT_EQ(uris, (QStringList{"u:https://velmor.example/", "u:https://www.example.org", "u:mailto:max@example.de"}));
}

// A page text of a megabyte of "a+a+…" with an at sign at its end is read in
// linear time: each plus sign may start a mail address, and none may scan
// the whole run again.
TEST(LinksErkennen, LangerLaufOhneAdresseInLinearerZeit) {
    const QString text = QStringLiteral("a+").repeated(500'000) + QStringLiteral("@x www.example.org");
    EXPECT_EQ(test::unterGrenzen([&] {
                  const QList<GefundeneAdresse> g = links_erkennen::webadressenFinden(text);
                  return g.size() == 1 && g[0].ziel == QStringLiteral("https://www.example.org");
              },
                                 {.cpuSekunden = 5}),
              QString());
}
