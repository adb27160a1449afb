/*
 * Turns CSV rows into filled copies of one form, each a finished PDF with a file name of its own.
 * The rows run strictly one after another in a coroutine: values are matched to the fields,
 * limited, set together with the calculated ones, written out, encrypted if the document is
 * protected, and named. All rows start from the same page entries and share the set of names
 * already given out.
 */
#include "data/dokument/formular_kopien.h"

#include "plattform/zukunft_ablauf.h"

namespace velmor::formular_kopien {

namespace {

// Parameters are taken by value because the coroutine outlives its caller's arguments at the first
// co_await; the shared pointer keeps the document alive until the last row.
zukunft::Ablauf<CsvFormulare> ausCsv(std::shared_ptr<PdfBearbeitung> b, QList<CsvZeile> zeilen,
                                            QString basisName, std::function<void(int, int)> fortschritt) {
    // The pages as they are now: a change made while the copies are written
    // reaches neither the later copies nor is it undone.
    const QList<SeitenEintragPtr> vorlage = b->eintraege();
    QList<FormFeldZeiger> alle;
    for (const SeitenEintragPtr& eintrag : vorlage)
        alle += eintrag->felder;
    const QStringList rechenfolge = b->feldRechenfolge();
    const int anzahl = static_cast<int>(zeilen.size());
    QSet<QString> belegt;
    CsvFormulare kopien;
    for (int i = 0; i < anzahl; ++i) {
        // Reported before the row's work: three rows give 0, 1 and 2 of 3, never 3 of 3.
        if (fortschritt)
            fortschritt(i, anzahl);
        formular_rechnen::FeldWerte werte;
        QMap<QString, QString> zeilenWerte = formular::csvWerteFuerFelder(zeilen.at(i), alle);
        kopien.gekuerzt.append(formular::werteBegrenzen(zeilenWerte, alle));
        for (auto it = zeilenWerte.cbegin(); it != zeilenWerte.cend(); ++it)
            werte.insert(it.key(), it.value());
        // Filled from `vorlage`, not from the previous result, so no row's values leak into the
        // next copy.
        const QList<SeitenEintragPtr> gefuellt = mitFeldWerten(vorlage, werte, rechenfolge);
        QFuture<SpeicherErgebnis> geschriebenF =
            b->_schreiben(gefuellt, {.mitAnhaengen = true, .mitAnmerkungen = true});
        SpeicherErgebnis ergebnis = co_await zukunft::warten(geschriebenF);
        // Asked anew for each row, unlike the pages: protection changed during the run applies to
        // the rows still to come.
        if (const std::optional<KennwortSchutz> schutz = b->schutz()) {
            QFuture<QByteArray> geschuetzt = verschluesselung::verschluesselnImHintergrund(
                ergebnis.pdf, schutz->eigner, schutz->oeffnen, schutz->rechte);
            ergebnis.pdf = co_await zukunft::warten(geschuetzt);
        }
        kopien.dateien.append({ergebnis.pdf, csvDateiname(zeilen.at(i), basisName, i + 1, anzahl, belegt)});
        kopien.uebersprungen.append(ergebnis.uebersprungen);
    }
    co_return kopien;
}

}  // namespace

QList<SeitenEintragPtr> mitFeldWerten(const QList<SeitenEintragPtr>& eintraege, const formular_rechnen::FeldWerte& werte,
                                      const QStringList& rechenfolge) {
    QList<FormFeldZeiger> alle;
    for (const SeitenEintragPtr& eintrag : eintraege)
        alle += eintrag->felder;
    const formular_rechnen::FeldWerte neu = formular_rechnen::neuBerechnen(alle, werte, rechenfolge);
    QList<SeitenEintragPtr> liste = eintraege;
    for (SeitenEintragPtr& eintrag : liste) {
        bool betroffen = false;
        QList<FormFeldZeiger> felder = eintrag->felder;
        for (FormFeldZeiger& feld : felder) {
            const auto wert = neu.constFind(feld->name);
            if (wert == neu.constEnd())
                continue;
            betroffen = true;
            // A name with a none value keeps the field's old value. The field is replaced by a
            // copy, since other page lists share the original.
            feld = feld->kopie({.wert = wert->value_or(feld->wert)});
        }
        if (betroffen)
            eintrag = eintrag->_mit({.felder = felder});
    }
    return liste;
}

QString csvDateiname(const CsvZeile& zeile, const QString& basisName, int nummer, int anzahl, QSet<QString>& belegt) {
    // The lower-case column counts only when "Dateiname" is missing, not when it is empty.
    const QString name =
        zeile.value(QStringLiteral("Dateiname"), zeile.value(QStringLiteral("dateiname"))).trimmed();
    static const QString verboten = QStringLiteral("\\/:*?\"<>|");
    QString sicher;
    sicher.reserve(name.size());
    for (QChar c : name)
        sicher += verboten.contains(c) || c.category() == QChar::Other_Control ? QChar(u'_') : c;
    // Padded to the width of the row count, so names sort in row order: row 7 of 120 ends in
    // "_007".
    if (sicher.isEmpty()) {
        const int stellen = static_cast<int>(QString::number(anzahl).size());
        sicher = basisName + u'_' + QStringLiteral("%1").arg(nummer, stellen, 10, QChar(u'0'));
    }
    if (sicher.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        sicher.chop(4);
    // Compared in lower case, as some file systems ignore case: after "Brief", "brief" becomes
    // "brief (2)".
    QString kandidat = sicher;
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
