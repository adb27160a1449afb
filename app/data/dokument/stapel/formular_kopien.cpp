/*
 * Turns CSV rows into filled copies of one open form, one after the other in a coroutine. Each
 * row's values are matched to the fields, applied to the same snapshot of the pages, written out
 * and, if the document has a password protection, encrypted. Every list in the result gains one
 * entry per row, so the same index means the same row throughout. The set of used file names is
 * carried from row to row to keep the names distinct.
 */
#include "data/dokument/stapel/formular_kopien.h"

#include "data/dokument/formular/formular_bearbeitung.h"

#include "data/dokument/speichern/dokument_speichern.h"
#include "plattform/zukunft_ablauf.h"

namespace velmor::formular_kopien {

namespace {

// Parameters are taken by value because the coroutine can outlive its caller; its share in `b`
// keeps the document alive across each co_await.
zukunft::Ablauf<CsvFormulare> ausCsv(std::shared_ptr<PdfBearbeitung> b, QList<CsvZeile> zeilen,
                                            QString basisName, std::function<void(int, int)> fortschritt) {
    // The pages as they are now: a change made while the copies are written
    // reaches neither the later copies nor is it undone.
    const QList<SeitenEintragPtr> vorlage = b->eintraege();
    QList<FormFeldZeiger> alle;
    for (const SeitenEintragPtr& eintrag : vorlage)
        alle += eintrag->felder;
    const QStringList rechenfolge = b->daten().feldRechenfolge;
    const int anzahl = static_cast<int>(zeilen.size());
    QSet<QString> belegt;
    CsvFormulare kopien;
    for (int i = 0; i < anzahl; ++i) {
        // Three rows report (0, 3), (1, 3) and (2, 3); the end shows only in the finished future.
        if (fortschritt)
            fortschritt(i, anzahl);
        formular_rechnen::FeldWerte werte;
        QMap<QString, QString> zeilenWerte = formular::csvWerteFuerFelder(zeilen.at(i), alle);
        // Both calls work on `zeilenWerte` itself, so they must run before it is copied into
        // `werte`.
        kopien.gekuerzt.append(formular::werteBegrenzen(zeilenWerte, alle));
        kopien.ohneZeichen.append(formular::werteOhneZeichenUeber16Bit(zeilenWerte));
        for (auto it = zeilenWerte.cbegin(); it != zeilenWerte.cend(); ++it)
            werte.insert(it.key(), it.value());
        const QList<SeitenEintragPtr> gefuellt = formular_bearbeitung::mitFeldWerten(vorlage, werte, rechenfolge);
        QFuture<SpeicherErgebnis> geschriebenF =
            dokument_speichern::schreiben(*b, gefuellt, {.mitAnmerkungen = true, .mitAnhaengen = true});
        SpeicherErgebnis ergebnis = co_await zukunft::warten(geschriebenF);
        if (const std::optional<KennwortSchutz> schutz = b->daten().schutz) {
            QFuture<QByteArray> geschuetzt = verschluesselung::verschluesselnImHintergrund(ergebnis.pdf, *schutz);
            ergebnis.pdf = co_await zukunft::warten(geschuetzt);
        }
        kopien.dateien.append({ergebnis.pdf, csvDateiname(zeilen.at(i), basisName, i + 1, anzahl, belegt)});
        kopien.uebersprungen.append(ergebnis.uebersprungen);
    }
    co_return kopien;
}

}  // namespace

QString csvDateiname(const CsvZeile& zeile, const QString& basisName, int nummer, int anzahl, QSet<QString>& belegt) {
    const QString name =
        zeile.value(QStringLiteral("Dateiname"), zeile.value(QStringLiteral("dateiname"))).trimmed();
    static const QString verboten = QStringLiteral("\\/:*?\"<>|");
    QString sicher;
    sicher.reserve(name.size());
    for (QChar c : name)
        sicher += verboten.contains(c) || c.category() == QChar::Other_Control ? QChar(u'_') : c;
    if (sicher.isEmpty()) {
        // With 120 rows, row 7 gets the suffix "_007", so the names sort in row order.
        const int stellen = static_cast<int>(QString::number(anzahl).size());
        sicher = basisName + u'_' + QStringLiteral("%1").arg(nummer, stellen, 10, QChar(u'0'));
    }
    if (sicher.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        sicher.chop(4);
    QString kandidat = sicher;
    // Compared in lower case, so "Anna" and "anna" count as the same name and the second becomes
    // "anna (2)". Suffixed names are recorded too: a later row asking for "Anna (2)" gets "Anna
    // (2) (2)".
    for (int k = 2; belegt.contains(kandidat.toLower()); ++k)
        kandidat = sicher + QStringLiteral(" (%1)").arg(k);
    belegt.insert(kandidat.toLower());
    return kandidat + QStringLiteral(".pdf");
}

QFuture<CsvFormulare> formulareAusCsv(std::shared_ptr<PdfBearbeitung> bearbeitung, const QList<CsvZeile>& zeilen,
                                      const QString& basisName, std::function<void(int, int)> fortschritt) {
    return ausCsv(std::move(bearbeitung), zeilen, basisName, std::move(fortschritt)).future();
}

}  // namespace velmor::formular_kopien
