// Files of other programs walked through the editor's save the way a user
// edits them: saved unchanged, saved after edits that keep the page list
// (appended), and saved after a page deletion (written anew). What qpdf
// reads back must be what the file had, but for what the edit changed:
// the outline with its positions, the fields with their values and
// parents, pop-ups with the right parents, the page labels, the catalog's
// entries, and no new qpdf warning; pdftotext reads each page's characters,
// pdfinfo the document's information, and the program itself, opening the
// saved file, the annotations and field values of each page.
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
#include <QRegularExpression>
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
    QStringList zeichen;    // per page: its characters as pdftotext reads them, sorted, no spaces
    QStringList info;       // pdfinfo's lines of the document information and kind
    bool textGelesen = false, infoGelesen = false;
    QStringList modell;     // per page, reopened: "S.n: k Anmerkungen" and each field "name = value"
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

Ansicht ansicht(const QByteArray& pdf, const std::function<int(int)>& position = [](int s) { return s; },
                bool mitLesern = true) {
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

    // Layout may differ on a turned page; the characters do not.
    const std::optional<QByteArray> text = mitLesern ? test::leserAusgabe("pdftotext", {"DATEI", "-"}, pdf) : std::nullopt;
    QStringList texte = text ? QString::fromUtf8(*text).split(u'\f') : QStringList();
    if (!texte.isEmpty() && texte.last().trimmed().isEmpty())
        texte.removeLast();
    a.textGelesen = text.has_value();
    QMap<int, QString> zeichen;
    for (int i = 0; i < texte.size(); ++i) {
        const int neu = position(i + 1);
        if (neu == 0)
            continue;
        QString z = texte[i];
        z.remove(QRegularExpression(QStringLiteral("\\s")));
        std::sort(z.begin(), z.end());
        zeichen.insert(neu, QString("S.%1: %2").arg(neu).arg(z));
    }
    a.zeichen = zeichen.values();
    static const QStringList infoSchluessel{"Title:", "Subject:", "Keywords:", "Author:", "Creator:",
                                            "Tagged:", "Form:", "JavaScript:", "Encrypted:"};
    const std::optional<QByteArray> info = mitLesern ? test::leserAusgabe("pdfinfo", {}, pdf) : std::nullopt;
    a.infoGelesen = info.has_value();
    for (const QByteArray& zeile : info.value_or(QByteArray()).split('\n'))
        for (const QString& schluessel : infoSchluessel)
            if (zeile.startsWith(schluessel.toLatin1()))
                a.info << QString::fromUtf8(zeile).simplified();

    auto m = oeffnen(pdf);
    QMap<int, QStringList> seitenModell;
    for (int i = 0; i < m->seitenzahl(); ++i) {
        const int neu = position(i + 1);
        if (neu == 0)
            continue;
        const SeitenEintragPtr& e = m->eintraege()[i];
        QStringList zeilen{QString("S.%1: %2 Anmerkungen").arg(neu).arg(e->anmerkungen.size())};
        for (const FormFeldZeiger& f : e->felder)
            zeilen << QString("S.%1: %2 = %3").arg(neu).arg(f->name, f->wert);
        zeilen.sort();
        seitenModell.insert(neu, zeilen);
    }
    for (const QStringList& zeilen : std::as_const(seitenModell))
        a.modell << zeilen;
    test::warteAuf(m->dispose());
    return a;
}

void vergleichen(const Ansicht& vorher, const Ansicht& nachher, const std::string& fall) {
    EXPECT_EQ(nachher.katalogSchluessel.join('\n').toStdString(), vorher.katalogSchluessel.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.umriss.join('\n').toStdString(), vorher.umriss.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.felder.join('\n').toStdString(), vorher.felder.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.beschriftungen.join('\n').toStdString(), vorher.beschriftungen.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.popups.join('\n').toStdString(), vorher.popups.join('\n').toStdString()) << fall;
    // What the readers could not read before (a damaged file) is not compared.
    if (vorher.textGelesen)
        EXPECT_EQ(nachher.zeichen.join('\n').toStdString(), vorher.zeichen.join('\n').toStdString()) << fall;
    if (vorher.infoGelesen)
        EXPECT_EQ(nachher.info.join('\n').toStdString(), vorher.info.join('\n').toStdString()) << fall;
    EXPECT_EQ(nachher.modell.join('\n').toStdString(), vorher.modell.join('\n').toStdString()) << fall;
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
        const std::string datei = name.toStdString();
        // The readers walk a field tree whose paths double on every level
        // without end; the program keeps such a form from the engine, and
        // such a file is compared without them.
        bool mitLesern = true;
        {
            auto m = oeffnen(original);
            mitLesern = !m->geoeffnet().formularGesperrt;
            test::warteAuf(m->dispose());
        }
        const auto ansicht = [mitLesern](const QByteArray& pdf, const std::function<int(int)>& position = [](int s) {
            return s;
        }) { return ::ansicht(pdf, position, mitLesern); };
        const Ansicht vorher = ansicht(original);

        {  // saved unchanged
            auto m = oeffnen(original);
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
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
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
            Ansicht erwartet = vorher;
            const Ansicht nachher = ansicht(s.pdf);
            ASSERT_FALSE(nachher.umriss.isEmpty()) << datei;
            // qpdf finds pages only through the page tree: where that is
            // broken (the engine finds the pages by scanning the file),
            // qpdf can name no page for any bookmark, this one included.
            const QString neu = vorher.beschriftungen.isEmpty() ? "0 Neu → " : "0 Neu → S.1";
            EXPECT_TRUE(nachher.umriss.last().startsWith(neu)) << datei << nachher.umriss.last().toStdString();
            erwartet.umriss << nachher.umriss.last();
            // The rectangle is page 1's one more annotation.
            for (QString& zeile : erwartet.modell)
                if (zeile.startsWith("S.1: ") && zeile.endsWith(" Anmerkungen")) {
                    const int k = zeile.section(' ', 1, 1).toInt();
                    zeile = QString("S.1: %1 Anmerkungen").arg(k + 1);
                }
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
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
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
