/*
 * Turns the text lines of a PDF into tables by their position on the page and writes these as an
 * Excel workbook. pdfAlsExcel opens the document and starts excelAblauf, which fetches the lines
 * page by page, has tabelleAusZeilen sort them into rows and columns, and passes the finished
 * workbook to xlsxErzeugen on another thread. There blattNamen makes the sheet names usable and
 * deutscheZahl decides which cells become numbers. The library writes to a temporary folder, from
 * which the finished file is read back.
 */
#include "data/umwandlung/excel_export.h"

#include "data/umwandlung/office_paket.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace velmor::excel_export {

namespace {

// What one worksheet holds.
constexpr qsizetype maxZeilen = 1'048'576;
// The last column allowed is index 16,383, which spaltenName gives as "XFD".
constexpr qsizetype maxSpalten = 16'384;
constexpr qsizetype maxZellText = 32'767;

zukunft::Ablauf<QByteArray> excelAblauf(EngineDokumentInfo info, std::function<void(int, int)> fortschritt) {
    QByteArray ergebnis;
    const int n = info.seitenzahl;
    Arbeitsmappe mappe;
    Tabelle alle;
    for (int i = 0; i < n; ++i) {
        if (fortschritt)
            fortschritt(i + 1, n);
        QFuture<QList<TextZeile>> zeilenF = office_paket::textZeilen(info.handle, i);
        Tabelle t = tabelleAusZeilen(co_await zukunft::warten(zeilenF));
        // Up to 50 pages get a sheet each; from 51 on the pages go below one another into a single
        // sheet.
        if (n <= 50) {
            mappe.append({QStringLiteral("Seite %1").arg(i + 1), std::move(t)});
        } else {
            // An empty row separates two pages, so none comes before the first.
            if (i > 0)
                alle.append(QStringList());
            alle += t;
            // Checked after each page, so that an oversized document stops here instead of being
            // read to its end first.
            if (alle.size() > maxZeilen)
                throw ZustandsFehler(sprache::tr("Zu viele Zeilen für ein Arbeitsblatt"));
        }
    }
    if (n > 50)
        mappe.append({QStringLiteral("Alle Seiten"), std::move(alle)});
    // Building the file blocks, so it runs on the thread pool; the workbook is moved into the
    // task, which then owns it.
    QFuture<QByteArray> paketF = QtConcurrent::run([mappe = std::move(mappe)] { return xlsxErzeugen(mappe); });
    ergebnis = co_await zukunft::warten(paketF);
    co_return ergebnis;
}

// Page coordinates grow upwards, so the top is the larger value.
double hoehe(const TextZeile& z) { return double(z.rechteck.oben) - double(z.rechteck.unten); }

// The sheet names in order: forbidden characters become spaces, at most 31
// characters, an empty name "Blatt k", and a name already given (compared
// as a worksheet compares them, ignoring case) gets " (k)".
QStringList blattNamen(const Arbeitsmappe& blaetter) {
    QStringList namen;
    for (qsizetype i = 0; i < blaetter.size(); ++i) {
        const int k = int(i) + 1;
        QString name = office_paket::xmlZeichen(blaetter[i].first);
        for (QChar& c : name)
            if (QStringView(u":\\/?*[]").contains(c))
                c = u' ';
        name = name.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Blatt %1").arg(k);
        // The cut counts UTF-16 units and may split a surrogate pair, hence the second pass
        // through xmlZeichen.
        if (name.size() > 31)
            name = office_paket::xmlZeichen(name.left(31));
        // A worksheet name may neither begin nor end with an apostrophe.
        if (name.startsWith(u'\'') || name.endsWith(u'\''))
            name = QStringLiteral("Blatt %1").arg(k);
        // The sheets "Daten" and "daten" become "Daten" and "daten (2)". Cutting to 27 characters
        // first leaves room for the four of " (2)" within the 31.
        while (namen.contains(name, Qt::CaseInsensitive))
            name = name.left(27) + QStringLiteral(" (%1)").arg(k);
        namen.append(name);
    }
    return namen;
}

[[noreturn]] void mappenFehler() { throw ZustandsFehler(sprache::tr("Arbeitsmappe ließ sich nicht schreiben")); }

}  // namespace

QFuture<QByteArray> pdfAlsExcel(QByteArray pdf, std::function<void(int, int)> fortschritt) {
    return office_paket::mitDokument<QByteArray>(
        std::move(pdf), [fortschritt = std::move(fortschritt)](const EngineDokumentInfo& info) -> QFuture<QByteArray> {
            // The coroutine takes both arguments by value, so it does not depend on the reference
            // `info` or on this lambda after its first wait.
            return excelAblauf(info, fortschritt);
        });
}

Tabelle tabelleAusZeilen(QList<TextZeile> zeilen) {
    zeilen.removeIf([](const TextZeile& z) { return z.text.trimmed().isEmpty(); });
    // Stable, so lines with the same top keep the order they came in.
    std::stable_sort(zeilen.begin(), zeilen.end(),
                     [](const TextZeile& a, const TextZeile& b) { return a.rechteck.oben > b.rechteck.oben; });
    Tabelle tabelle;
    if (zeilen.isEmpty())
        return tabelle;

    // Rows: a line joins the first row whose first line it overlaps by more
    // than half the smaller height. Lines come top down, so a row whose
    // first line lies wholly above the current line can take no later line
    // either and leaves the search: a page of many rows stays linear.
    QList<QList<const TextZeile*>> reihen;
    // Indices into `reihen` of the rows that can still take a line.
    QList<qsizetype> offen;
    for (const TextZeile& z : zeilen) {
        offen.removeIf([&](qsizetype r) { return double(reihen[r].first()->rechteck.unten) >= double(z.rechteck.oben); });
        bool gefunden = false;
        for (qsizetype r : offen) {
            // Compared with the row's first line only, so a staircase of slightly lower lines
            // cannot drag a row down the page.
            const TextZeile& a = *reihen[r].first();
            const double ueberlappung = std::min(double(a.rechteck.oben), double(z.rechteck.oben)) -
                                        std::max(double(a.rechteck.unten), double(z.rechteck.unten));
            // A first line from 712 down to 700 and a line from 708 to 698 overlap by 8, more than
            // half the smaller height of 10, so they share a row.
            if (ueberlappung > 0.5 * std::min(hoehe(a), hoehe(z))) {
                // The rows point into `zeilen`, which must not be changed or sorted again from
                // here on.
                reihen[r].append(&z);
                gefunden = true;
                break;
            }
        }
        if (!gefunden) {
            offen.append(reihen.size());
            reihen.append({&z});
        }
    }

    QList<double> kanten;
    for (const TextZeile& z : zeilen)
        kanten.append(z.rechteck.links);
    std::sort(kanten.begin(), kanten.end());
    // Column starts hold for the whole page, so the rows line up. An edge opens a new column only
    // if it lies more than 6 right of the last start: 50, 54 and 120 give the starts 50 and 120.
    QList<double> starts{kanten.first()};
    for (double x : kanten)
        if (x > starts.last() + 6)
            starts.append(x);

    for (auto& reihe : reihen) {
        std::stable_sort(reihe.begin(), reihe.end(),
                         [](const TextZeile* a, const TextZeile* b) { return a->rechteck.links < b->rechteck.links; });
        QStringList zellen(starts.size());
        for (const TextZeile* z : reihe) {
            // The line goes to the last start not beyond its left edge plus 6. With the starts 50
            // and 120, an edge at 54 looks up to 60 and lands in column 0.
            const double grenze = double(z->rechteck.links) + 6;
            const auto it = std::upper_bound(starts.begin(), starts.end(), grenze);
            const qsizetype spalte = std::max<qsizetype>(0, (it - starts.begin()) - 1);
            QString& zelle = zellen[spalte];
            // Lines of one row that fall into the same column are joined from left to right, as
            // the row was sorted by left edge.
            if (!zelle.isEmpty())
                zelle += u' ';
            zelle += z->text.trimmed();
        }
        // Empty cells are dropped at the end only, so those between keep later cells in their
        // column. Rows may therefore differ in length.
        while (!zellen.isEmpty() && zellen.last().isEmpty())
            zellen.removeLast();
        tabelle.append(zellen);
    }
    return tabelle;
}

QByteArray xlsxErzeugen(const Arbeitsmappe& eingabe) {
    // A copy, so that an empty workbook can be given one empty sheet; a document without pages
    // comes here that way.
    Arbeitsmappe blaetter = eingabe;
    if (blaetter.isEmpty())
        blaetter.append({QStringLiteral("Blatt 1"), Tabelle()});
    const QStringList namen = blattNamen(blaetter);

    // Declared before the guard below and so destroyed after it: the workbook is freed first, then
    // the folder goes with its files.
    QTemporaryDir ordner;
    if (!ordner.isValid())
        mappenFehler();
    const QByteArray pfad = ordner.filePath(QStringLiteral("mappe.xlsx")).toLocal8Bit();
    QByteArray tmp = ordner.path().toLocal8Bit();
    lxw_workbook_options optionen{};
    // Rows are written in order and go to the file at once, with their
    // texts as inline strings: a large sheet needs no table of all texts.
    optionen.constant_memory = LXW_TRUE;
    // The library gets only the pointer, so `tmp` has to outlive the workbook.
    optionen.tmpdir = tmp.data();
    lxw_workbook* mappe = workbook_new_opt(pfad.constData(), &optionen);
    if (!mappe)
        mappenFehler();
    // Frees the workbook when an exception leaves the function before workbook_close.
    struct Schliessen {
        lxw_workbook*& m;
        ~Schliessen() {
            if (m)
                lxw_workbook_free(m);
        }
    } schliessen{mappe};

    for (qsizetype k = 0; k < blaetter.size(); ++k) {
        const QByteArray name = namen[k].toUtf8();
        lxw_worksheet* blatt = workbook_add_worksheet(mappe, name.constData());
        // If the library refuses the name, the sheet gets the library's default name rather than
        // failing the export.
        if (!blatt)
            blatt = workbook_add_worksheet(mappe, nullptr);
        if (!blatt)
            mappenFehler();
        const Tabelle& t = blaetter[k].second;
        if (t.size() > maxZeilen)
            throw ZustandsFehler(sprache::tr("Zu viele Zeilen für ein Arbeitsblatt"));
        for (qsizetype r = 0; r < t.size(); ++r) {
            if (t[r].size() > maxSpalten)
                throw ZustandsFehler(sprache::tr("Zu viele Spalten für ein Arbeitsblatt"));
            for (qsizetype j = 0; j < t[r].size(); ++j) {
                const QString& zelle = t[r][j];
                if (zelle.isEmpty())
                    continue;
                lxw_error e;
                // Cells that read as German numbers are stored as numbers, so that the sheet can
                // calculate with them; the others stay text.
                if (const std::optional<double> zahl = deutscheZahl(zelle)) {
                    e = worksheet_write_number(blatt, lxw_row_t(r), lxw_col_t(j), *zahl, nullptr);
                } else {
                    // Cut before xmlZeichen, so that a surrogate pair split by the cut still
                    // passes through it. Text that is empty afterwards writes no cell.
                    const QByteArray text = office_paket::xmlZeichen(zelle.left(maxZellText)).toUtf8();
                    e = text.isEmpty() ? LXW_NO_ERROR
                                       : worksheet_write_string(blatt, lxw_row_t(r), lxw_col_t(j), text.constData(),
                                                                nullptr);
                }
                if (e != LXW_NO_ERROR)
                    mappenFehler();
            }
        }
    }
    // workbook_close frees the workbook also when it fails. Setting `mappe` to null beforehand
    // keeps the guard from freeing it a second time.
    const lxw_error e = workbook_close(std::exchange(mappe, nullptr));
    if (e != LXW_NO_ERROR)
        mappenFehler();
    // Opened only after the close, which puts the finished file together.
    QFile datei(QString::fromLocal8Bit(pfad));
    if (!datei.open(QIODevice::ReadOnly))
        mappenFehler();
    return datei.readAll();
}

std::optional<double> deutscheZahl(const QString& roh) {
    // Dots count only as separators of groups of three: "1.234" is 1234, while "1.5" fits neither
    // pattern and stays text.
    static const QRegularExpression gruppiert(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+(,\\d+)?$"));
    static const QRegularExpression schlicht(QStringLiteral("^-?\\d+(,\\d+)?$"));
    const QString text = roh.trimmed();
    if (!gruppiert.match(text).hasMatch() && !schlicht.match(text).hasMatch())
        return std::nullopt;
    QString zahl = text;
    // The dots must go before the comma becomes one: "1.234,56" turns into "1234.56".
    zahl.remove(u'.').replace(u',', u'.');
    const QString ganz = zahl.section(u'.', 0, 0).remove(u'-');
    // A leading zero points to a code rather than an amount: "007" stays text, "0,5" is a number.
    if (ganz.size() > 1 && ganz.startsWith(u'0'))
        return std::nullopt;
    QString ziffern = zahl;
    ziffern.remove(u'-').remove(u'.');
    // Leading zeros do not count towards the precision: "0,001" has one digit that matters.
    while (ziffern.size() > 1 && ziffern.startsWith(u'0'))
        ziffern.remove(0, 1);
    // A double keeps 15 decimal digits reliably; longer digit strings stay text so that none of
    // their digits change.
    if (ziffern.size() > 15)
        return std::nullopt;
    bool ok = false;
    const double wert = zahl.toDouble(&ok);
    if (!ok || !std::isfinite(wert))
        return std::nullopt;
    return wert;
}

QString spaltenName(int index) {
    QString name;
    // Letters count from 1 to 26 without a zero, hence the n - 1 in both places: index 25 gives
    // "Z", 26 gives "AA" and 701 gives "ZZ".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

}  // namespace velmor::excel_export
