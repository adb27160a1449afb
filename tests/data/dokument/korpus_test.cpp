// Files of other programs walked through the editor's save the way a user
// edits them: saved unchanged, saved after edits that keep the page list
// (appended), and saved after a page deletion (written anew). What qpdf
// reads back must be what the file had, but for what the edit changed:
// the outline with its positions, the fields with their values and
// parents, pop-ups with the right parents, the page labels, the catalog's
// entries, and no new qpdf warning.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "korpus.pdf", {}));
}

QString text(const QJsonValue& v) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// What a reader sees of a file, each part as comparable lines. Page
// positions are given through `neuePosition` (1-based old → new, 0 for a
// page that went), so a deletion compares against the pages that stay.
struct Ansicht {
    QStringList katalogSchluessel;
    QStringList umriss;     // level, title, target page and position
    QStringList felder;     // full name, type, value, parent's full name
    QStringList beschriftungen;  // per page
    QStringList popups;     // "page: parent points back" per pop-up
    int qpdfCode = -1;
};

// The top of a destination's view, the position the program keeps; its
// left edge and zoom are written as "unchanged" (null).
QString oben(const QJsonArray& ziel) {
    const QString art = ziel.at(1).toString();
    const QJsonValue wert = art == "/XYZ" ? ziel.at(3) : art == "/FitH" || art == "/FitBH" ? ziel.at(2) : QJsonValue();
    return wert.isDouble() ? QString::number(wert.toDouble()) : QString("—");
}

// A page label as a reader shows it, from qpdf's per-page range values.
QString beschriftung(const QJsonObject& b) {
    const int n = b.value("/St").toInt(1);
    const QString stil = b.value("/S").toString();
    QString zahl;
    if (stil == "/D") {
        zahl = QString::number(n);
    } else if (stil == "/R" || stil == "/r") {
        static const std::pair<int, const char*> roemisch[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                               {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                               {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                               {1, "I"}};
        for (int rest = n; const auto& [wert, zeichen] : roemisch)
            for (; rest >= wert; rest -= wert)
                zahl += zeichen;
        if (stil == "/r")
            zahl = zahl.toLower();
    } else if (stil == "/A" || stil == "/a") {
        zahl = QString((n - 1) / 26 + 1, QChar('A' + (n - 1) % 26));
        if (stil == "/a")
            zahl = zahl.toLower();
    }
    // qpdf writes a text string as "u:" and its text: "u:" alone is the
    // empty prefix, which a reader shows as no prefix at all.
    QString praefix = b.value("/P").toString();
    if (praefix.startsWith("u:"))
        praefix.remove(0, 2);
    return praefix + zahl;
}

void umrissLesen(const QJsonArray& eintraege, int ebene, const std::function<int(int)>& position,
                 QStringList& aus) {
    for (const QJsonValue& w : eintraege) {
        const QJsonObject e = w.toObject();
        const QJsonValue seite = e.value("destpageposfrom1");
        QString ziel = "kein Seitenziel";
        if (!seite.isNull()) {
            const int neu = position(seite.toInt());
            if (neu == 0) {
                umrissLesen(e.value("kids").toArray(), ebene + 1, position, aus);
                continue;
            }
            ziel = QString("S.%1 oben %2").arg(neu).arg(oben(e.value("dest").toArray()));
        }
        aus << QString("%1 %2 → %3").arg(ebene).arg(e.value("title").toString(), ziel);
        umrissLesen(e.value("kids").toArray(), ebene + 1, position, aus);
    }
}

Ansicht ansicht(const QByteArray& pdf, const std::function<int(int)>& position = [](int s) { return s; }) {
    Ansicht a;
    const QJsonObject j = test::qpdfJson(pdf, {"qpdf", "outlines", "acroform", "pages"});
    const QJsonArray teile = j.value("qpdf").toArray();
    const QJsonObject objekte = teile.size() > 1 ? teile[1].toObject() : QJsonObject();
    const auto wert = [&](const QString& ref) { return objekte.value("obj:" + ref).toObject().value("value").toObject(); };
    const QString wurzel = objekte.value("trailer").toObject().value("value").toObject().value("/Root").toString();
    a.katalogSchluessel = wert(wurzel).keys();
    umrissLesen(j.value("outlines").toArray(), 0, position, a.umriss);

    QMap<QString, QString> namen;  // field object → full name
    const QJsonArray felder = j.value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& f : felder)
        namen.insert(f.toObject().value("object").toString(), f.toObject().value("fullname").toString());
    for (const QJsonValue& w : felder) {
        const QJsonObject f = w.toObject();
        if (position(f.value("pageposfrom1").toInt()) == 0)
            continue;
        const QString eltern = f.value("parent").isNull()
                                   ? QString("—")
                                   : namen.value(f.value("parent").toString(),
                                                 wert(f.value("parent").toString()).value("/T").toString());
        // A signature's value is a reference, renumbered by a rewrite.
        const QString wert = f.value("fieldtype").toString() == "/Sig"
                                 ? QString(f.value("value").isNull() ? "leer" : "signiert")
                                 : text(f.value("value"));
        a.felder << QString("%1 %2 = %3 ← %4")
                        .arg(f.value("fullname").toString(), f.value("fieldtype").toString(), wert, eltern);
    }
    a.felder.removeDuplicates();  // one line per widget of a field with several
    a.felder.sort();

    const QJsonArray seiten = j.value("pages").toArray();
    QMap<int, QString> beschriftungen;
    for (const QJsonValue& w : seiten) {
        const QJsonObject s = w.toObject();
        const int neu = position(s.value("pageposfrom1").toInt());
        if (neu == 0)
            continue;
        beschriftungen.insert(neu, s.value("label").isObject() ? beschriftung(s.value("label").toObject())
                                                                 : QString::number(neu));
        for (const QJsonValue& r : wert(s.value("object").toString()).value("/Annots").toArray()) {
            const QJsonObject anm = wert(r.toString());
            if (anm.value("/Subtype").toString() != "/Popup" || !anm.contains("/Parent"))
                continue;
            const QString zurueck = wert(anm.value("/Parent").toString()).value("/Popup").toString();
            a.popups << QString("S.%1: %2").arg(neu).arg(zurueck == r.toString() ? "zeigt zurück" : "fremd");
        }
    }
    a.beschriftungen = beschriftungen.values();
    a.qpdfCode = test::qpdfPruefen(pdf).first;
    return a;
}

void vergleichen(const Ansicht& vorher, const Ansicht& nachher, const std::string& fall) {
    EXPECT_EQ(nachher.katalogSchluessel.join('\n').toStdString(), vorher.katalogSchluessel.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.umriss.join('\n').toStdString(), vorher.umriss.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.felder.join('\n').toStdString(), vorher.felder.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.beschriftungen.join('\n').toStdString(), vorher.beschriftungen.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.popups.join('\n').toStdString(), vorher.popups.join('\n').toStdString()) << fall;
    // A warning the file had may stay; the save adds none (0 clean, 3 warnings).
    EXPECT_LE(nachher.qpdfCode, std::max(vorher.qpdfCode, 0)) << fall;
}

}  // namespace

TEST(Korpus, SpeichernBehaeltWasDieDateiHatte) {
    const QDir ordner(test::quellOrdner() + "/../shared/corpus");
    const QStringList dateien = ordner.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    if (dateien.isEmpty())
        GTEST_SKIP() << "no corpus beside the source tree";
    for (const QString& name : dateien) {
        QFile f(ordner.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        const Ansicht vorher = ansicht(original);
        const std::string datei = name.toStdString();

        {  // saved unchanged
            auto m = oeffnen(original);
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            // A file the save must write anew (a protected one) breaks its
            // signatures, which the save reports; what the signer permitted
            // (/Perms) stays.
            vergleichen(vorher, ansicht(s.pdf), datei + " unverändert");
            test::warteAuf(m->dispose());
        }
        {  // an annotation and a bookmark, the last page turned: the pages stay
            auto m = oeffnen(original);
            if (!m->daten().rechte.aendern || !m->daten().rechte.kommentieren) {
                // The file's permissions refuse the edits.
                EXPECT_THROW(seiten_bearbeitung::drehen(*m, {0}), RechteFehler) << datei;
                test::warteAuf(m->dispose());
                continue;
            }
            const int letzte = m->seitenzahl() - 1;
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0,
                                                         Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                                         .punkte = {{60, 600}, {200, 650}},
                                                                         .farbe = 0xFFD32F2F,
                                                                         .breite = 2}));
            seiten_bearbeitung::drehen(*m, {letzte});
            QList<LesezeichenPtr> zeichen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
            zeichen << Lesezeichen::neu("Neu", 0, LesezeichenZiel{m->quellen()[0], 1});
            lesezeichen_bearbeitung::lesezeichenSetzen(*m, zeichen);
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            Ansicht erwartet = vorher;
            const Ansicht nachher = ansicht(s.pdf);
            ASSERT_FALSE(nachher.umriss.isEmpty()) << datei;
            // qpdf finds pages only through the page tree: where that is
            // broken (the engine finds the pages by scanning the file),
            // qpdf can name no page for any bookmark, this one included.
            const QString neu = vorher.beschriftungen.isEmpty() ? "0 Neu → " : "0 Neu → S.1";
            EXPECT_TRUE(nachher.umriss.last().startsWith(neu)) << datei << nachher.umriss.last().toStdString();
            erwartet.umriss << nachher.umriss.last();
            // Written bookmarks open with the outline shown.
            for (const char* schluessel : {"/Outlines", "/PageMode"})
                if (!erwartet.katalogSchluessel.contains(schluessel))
                    erwartet.katalogSchluessel << schluessel;
            erwartet.katalogSchluessel.sort();
            vergleichen(erwartet, nachher, datei + " bearbeitet");
            test::warteAuf(m->dispose());
        }
        if (vorher.beschriftungen.size() >= 3) {  // the middle page deleted: written anew
            auto m = oeffnen(original);
            const int mitte = m->seitenzahl() / 2;  // 0-based
            seiten_bearbeitung::loeschen(*m, {mitte});
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            EXPECT_FALSE(s.angehaengt) << datei;
            const auto position = [mitte](int alt) { return alt == mitte + 1 ? 0 : alt > mitte + 1 ? alt - 1 : alt; };
            Ansicht erwartet = ansicht(original, position);
            // The outline is written anew with the pages, shown on opening.
            if (!erwartet.umriss.isEmpty() && !erwartet.katalogSchluessel.contains("/PageMode")) {
                erwartet.katalogSchluessel << "/PageMode";
                erwartet.katalogSchluessel.sort();
            }
            vergleichen(erwartet, ansicht(s.pdf), datei + " Seite gelöscht");
            test::warteAuf(m->dispose());
        }
    }
}
