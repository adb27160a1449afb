// Mail, properties, PDF/A, space, smaller images and splitting.
#include "screens/editor/dateibefehle.h"

#include "screens/editor/dienste.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/umwandlung/export.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/mail_senden.h"
#include "widgets/datei_dialoge.h"
#include "widgets/eigenschaften_dialog.h"
#include "widgets/platzbedarf_dialog.h"
#include "widgets/seiten_dialoge.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor {

namespace {

const QString pdfTyp = QStringLiteral("application/pdf");

// The document in its saved form: own annotations, fields and attachments,
// protected again when it carries protection.
zukunft::Ablauf<QByteArray> gespeichert(std::shared_ptr<PdfBearbeitung> b) {
    const QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b);
    const SpeicherErgebnis e = co_await zukunft::warten(f);
    co_return e.pdf;
}

// The attachments written one after the other in the given order; a
// display name loses a final ".pdf" in any letter case before it is made
// safe, the mail service adds it back.
zukunft::Ablauf<QList<MailAnhang>> anhaengeSchreiben(QList<std::shared_ptr<PdfBearbeitung>> dokumente) {
    QList<MailAnhang> anhaenge;
    for (const auto& b : dokumente) {
        QString name = b->name();
        if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            name.chop(4);
        const QFuture<QByteArray> f = gespeichert(b);
        const QByteArray daten = co_await zukunft::warten(f);
        anhaenge.append(MailAnhang{daten, export_::sichererDateiname(name), pdfTyp});
    }
    co_return anhaenge;
}

// The attachments under unique PDF names, written while the editor is busy.
zukunft::Ablauf<void> anhaengeBenennen(QList<std::shared_ptr<PdfBearbeitung>> dokumente,
                                       std::shared_ptr<QList<MailAnhang>> anhaenge) {
    const QFuture<QList<MailAnhang>> geschrieben = anhaengeSchreiben(std::move(dokumente));
    *anhaenge = co_await zukunft::warten(geschrieben);
    QStringList roh;
    for (const MailAnhang& a : *anhaenge)
        roh << a.name;
    const QStringList namen = mail_senden::anhangNamen(roh);
    for (qsizetype i = 0; i < anhaenge->size(); ++i)
        (*anhaenge)[i].name = namen.at(i);
}

// Hands the documents to the mail program and tells what the hand-off tool
// answered, once it has answered. The editor is busy only while the
// documents are written: the tool may take its time, or keep a mail
// program in the foreground until that closes.
zukunft::Ablauf<void> mailUebergeben(EditorKontext* k, QPointer<QWidget> selbst,
                                     QList<std::shared_ptr<PdfBearbeitung>> dokumente, QString betreff, bool einzeln) {
    auto anhaenge = std::make_shared<QList<MailAnhang>>();
    const QFuture<bool> lauf =
        k->_ausfuehren([=]() -> QFuture<void> { return anhaengeBenennen(dokumente, anhaenge); });
    const bool ok = co_await zukunft::warten(lauf);
    if (!ok || !selbst || k->endet() || anhaenge->isEmpty())
        co_return;
    k->_meldung(sprache::tr("Das Mailprogramm wird geöffnet …"));
    const QFuture<MailErgebnis> gesendet = pdfEditorDienste().mailSenden(*anhaenge, betreff);
    MailErgebnis ergebnis = MailErgebnis::abgebrochen;
    try {
        ergebnis = co_await zukunft::warten(gesendet);
    } catch (...) {
        if (selbst && !k->endet())
            k->_meldung(sprache::tr("Fehler: {0}", {k->fehlerText(std::current_exception())}));
        co_return;
    }
    if (!selbst || k->endet())
        co_return;
    const QString geoeffnet =
        einzeln ? sprache::tr("Neue Mail mit {0} geöffnet, gesendet wird im Mailprogramm", {anhaenge->first().name})
                : sprache::trn("Neue Mail mit {0} PDF geöffnet, gesendet wird im Mailprogramm|"
                               "Neue Mail mit {0} PDFs geöffnet, gesendet wird im Mailprogramm",
                               anhaenge->size(), {int(anhaenge->size())});
    k->_meldung(mail_senden::ergebnisMeldung(ergebnis, geoeffnet));
}

// Width × height of a page as shown, in whole millimetres.
QString seitenGroesse(std::pair<double, double> punkte) {
    const auto mm = [](double pt) { return QString::number(std::lround(pt / 72.0 * 25.4)); };
    return sprache::tr("{0} × {1} mm (Seite 1)", {mm(punkte.first), mm(punkte.second)});
}

zukunft::Ablauf<void> alsPdfASpeichern(std::shared_ptr<PdfBearbeitung> b, QString vorschlag, QWidget* eltern,
                                      QPointer<QWidget> selbst, EditorKontext* k) {
    const QFuture<PdfAErgebnis> f = dokument_speichern::speichernAlsPdfA(*b);
    const PdfAErgebnis ergebnis = co_await zukunft::warten(f);
    const QFuture<std::optional<QString>> dialog = datei_dialoge::pdfSpeichern(ergebnis.pdf, vorschlag);
    const std::optional<QString> ziel = co_await zukunft::warten(dialog);
    if (!ziel || !selbst)
        co_return;
    k->_meldung(sprache::tr("Als PDF/A-2b gespeichert"));
    if (ergebnis.hinweise.isEmpty())
        co_return;
    // The editor stays busy until the notes have been read.
    const QFuture<void> hinweise =
        seiten_dialoge::hinweiseZeigen(eltern, ergebnis.hinweise, sprache::tr("Hinweise zu PDF/A"));
    co_await zukunft::warten(hinweise);
}

struct Platz {
    qint64 gesamt = 0;
    QList<std::pair<QString, qint64>> kategorien;
};

zukunft::Ablauf<void> platzMessen(std::shared_ptr<PdfBearbeitung> b, std::shared_ptr<Platz> platz) {
    const QFuture<QByteArray> f = gespeichert(b);
    const QByteArray pdf = co_await zukunft::warten(f);
    platz->gesamt = pdf.size();
    const QFuture<QList<std::pair<QString, qint64>>> analyse =
        QtConcurrent::run([pdf] { return seiten_analyse::platzbedarf(pdf); });
    platz->kategorien = co_await zukunft::warten(analyse);
}

zukunft::Ablauf<void> bilderVerkleinern(std::shared_ptr<PdfBearbeitung> b, BildOptimierung optionen,
                                        std::shared_ptr<OptimierungsErgebnis> ergebnis, QPointer<QWidget> selbst,
                                        EditorKontext* k) {
    const QFuture<OptimierungsErgebnis> f = umschreiben::bilderOptimieren(*b, optionen);
    *ergebnis = co_await zukunft::warten(f);
    if (!selbst || ergebnis->bilder == 0)
        co_return;
    // The viewer shows the recompressed pages before the busy step ends.
    const QFuture<void> zeigen = k->_aendern([] {});
    co_await zukunft::warten(zeigen);
}

// A part's title for the page-count and range methods: "S5" for a single
// page of the page-count method, else "S{0}-{1}" (also "S5-5" for a typed
// range of one page, so that it reads as typed).
QString teilTitel(const QList<int>& seiten, bool einzelnKurz) {
    const int erste = seiten.first() + 1;
    const int letzte = seiten.last() + 1;
    if (einzelnKurz && erste == letzte)
        return sprache::tr("S{0}", {erste});
    return sprache::tr("S{0}-{1}", {erste, letzte});
}

zukunft::Ablauf<void> teileSchreiben(std::shared_ptr<PdfBearbeitung> b, QList<export_::DokumentTeil> teile,
                                     bool nachLesezeichen, QString basis, QPointer<QWidget> selbst, EditorKontext* k,
                                     std::shared_ptr<QList<BenannteDatei>> dateien) {
    for (qsizetype i = 0; i < teile.size(); ++i) {
        const export_::DokumentTeil& teil = teile[i];
        if (selbst)
            k->_meldung(sprache::tr("Teil {0} von {1} …", {int(i + 1), int(teile.size())}));
        const QString name =
            nachLesezeichen ? sprache::tr("{0}_{1} {2}.pdf", {basis, int(i + 1), teil.titel})
                            : basis + QStringLiteral("_") + teil.titel + QStringLiteral(".pdf");
        const QFuture<QByteArray> f =
            seiten_bearbeitung::extrahieren(*b, QSet<int>(teil.seiten.cbegin(), teil.seiten.cend()));
        const QByteArray teilDaten = co_await zukunft::warten(f);
        // Each part keeps the passwords and permissions of the whole.
        const QFuture<QByteArray> v = dokument_speichern::kopieSchuetzen(*b, teilDaten);
        const QByteArray daten = co_await zukunft::warten(v);
        dateien->append(BenannteDatei{daten, export_::sichererDateiname(name)});
    }
}

}  // namespace

zukunft::Ablauf<void> EditorDateibefehle::_perMail() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (!_k._angeboten(bool(pdfEditorDienste().mailSenden), sprache::tr("Per Mail senden …")))
        co_return;
    const QFuture<void> lauf = mailUebergeben(&_k, selbst, {_k.bearbeitung()}, _k._basisName(), true);
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorDateibefehle::_allePerMail() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (!_k._angeboten(bool(pdfEditorDienste().mailSenden), sprache::tr("Alle geöffneten PDFs per Mail senden …")))
        co_return;
    QList<std::shared_ptr<PdfBearbeitung>> dokumente = _k.offeneBearbeitungen();
    if (dokumente.isEmpty())
        dokumente.append(_k.bearbeitung());
    const QFuture<void> lauf = mailUebergeben(&_k, selbst, dokumente, _k._basisName(), false);
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorDateibefehle::_eigenschaften() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    // Written only to learn the size; a failure ends the command quietly.
    const QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b, false);
    qint64 bytes = 0;
    try {
        const SpeicherErgebnis e = co_await zukunft::warten(f);
        bytes = e.pdf.size();
    } catch (...) {
        co_return;
    }
    if (!selbst || _k.endet())
        co_return;
    QString schutz = sprache::tr("keiner");
    if (b->daten().schutz)
        schutz = sprache::tr("Kennwort, AES-256{0}",
                             {b->daten().schutz->eigner ? sprache::tr(", mit Berechtigungen") : QString()});
    const QList<QPair<QString, QString>> zeilen{
        {sprache::tr("Datei"), b->pfad().value_or(b->name())},
        {sprache::tr("Seiten"), QString::number(b->seitenzahl())},
        {sprache::tr("Seitengröße"), seitenGroesse(_k._anzeigeGroesse(0))},
        {sprache::tr("Größe ca."), sprache::groesseText(bytes)},
        {sprache::tr("Schutz"), schutz},
    };
    const QFuture<std::optional<Metadaten>> dialog =
        dokument_dialoge::eigenschaftenDialog(_k.dialogEltern(), b->daten().metadaten, zeilen);
    const std::optional<Metadaten> neu = co_await zukunft::warten(dialog);
    if (!neu || !selbst || _k.endet())
        co_return;
    _k._zustand([&] { struktur_bearbeitung::metadatenSetzen(*b, *neu); });
    _k.geaendertMelden();
}

zukunft::Ablauf<void> EditorDateibefehle::_pdfA() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (_k._b().daten().rechte != PdfRechte::alle()) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben kein PDF/A ohne Schutz"));
        co_return;
    }
    if (_k._b().daten().schutz) {
        const QFuture<bool> frage = seiten_dialoge::bestaetigen(
            _k.dialogEltern(),
            sprache::tr("PDF/A erlaubt keine Verschlüsselung. Die PDF/A-Datei wird ohne Kennwortschutz gespeichert."),
            sprache::tr("PDF/A ohne Kennwort"));
        const bool weiter = co_await zukunft::warten(frage);
        if (!weiter || !selbst || _k.endet())
            co_return;
    }
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString vorschlag = datei_dialoge::dateinameMitZusatz(b->name(), QStringLiteral("PDFA"));
    QWidget* eltern = _k.dialogEltern();
    EditorKontext* k = &_k;
    const QFuture<bool> lauf =
        _k._ausfuehren([=]() -> QFuture<void> { return alsPdfASpeichern(b, vorschlag, eltern, selbst, k); });
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorDateibefehle::_platzbedarf() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    auto platz = std::make_shared<Platz>();
    const QFuture<bool> lauf = _k._ausfuehren([=]() -> QFuture<void> { return platzMessen(b, platz); });
    const bool ok = co_await zukunft::warten(lauf);
    if (!ok || !selbst || _k.endet())
        co_return;
    const QFuture<bool> dialog =
        platzbedarf_dialog::platzbedarfDialog(_k.dialogEltern(), platz->gesamt, platz->kategorien);
    const bool verkleinern = co_await zukunft::warten(dialog);
    if (verkleinern && selbst && !_k.endet())
        _optimieren();
}

zukunft::Ablauf<void> EditorDateibefehle::_optimieren() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<OptimierenWahl>> dialog = seiten_dialoge::optimierenDialog(_k.dialogEltern());
    const std::optional<OptimierenWahl> wahl = co_await zukunft::warten(dialog);
    if (!wahl || !selbst || _k.endet())
        co_return;
    const BildOptimierung optionen{.dpi = wahl->dpi, .farbbilderAlsJpeg = wahl->farbbilderAlsJpeg,
                                   .qualitaet = wahl->qualitaet};
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    auto ergebnis = std::make_shared<OptimierungsErgebnis>();
    EditorKontext* k = &_k;
    const QFuture<bool> lauf =
        _k._ausfuehren([=]() -> QFuture<void> { return bilderVerkleinern(b, optionen, ergebnis, selbst, k); });
    const bool ok = co_await zukunft::warten(lauf);
    if (!ok || !selbst || _k.endet())
        co_return;
    if (ergebnis->bilder > 0)
        _k._meldung(sprache::trn("{0} Bild verkleinert, etwa {1} MB gespart. Wirksam beim Speichern.|{0} Bilder verkleinert, etwa {1} MB gespart. Wirksam beim Speichern.", ergebnis->bilder,
                                {ergebnis->bilder, sprache::zahlText(1, double(ergebnis->gespart) / 1048576.0)}));
    else
        _k._meldung(sprache::tr("Keine Bilder zum Verkleinern gefunden"));
    _k._zustand();
}

zukunft::Ablauf<void> EditorDateibefehle::_teilen() {
    if (!_k._b().daten().rechte.aendern) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben kein Teilen"));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QFuture<QList<LesezeichenPtr>> zeichenF = lesezeichen_bearbeitung::lesezeichen(*b);
    const QList<LesezeichenPtr> zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst || _k.endet())
        co_return;
    const bool mitLesezeichen =
        std::any_of(zeichen.cbegin(), zeichen.cend(), [](const LesezeichenPtr& l) { return l->ebene() == 0; });
    const int seitenzahl = b->seitenzahl();
    const QFuture<std::optional<TeilenWahl>> dialog =
        seiten_dialoge::teilenDialog(_k.dialogEltern(), mitLesezeichen, seitenzahl);
    const std::optional<TeilenWahl> wahl = co_await zukunft::warten(dialog);
    if (!wahl || !selbst || _k.endet())
        co_return;

    QList<export_::DokumentTeil> teile;
    const bool nachLesezeichen = wahl->art == u"lesezeichen";
    try {
        if (nachLesezeichen) {
            QList<LesezeichenZiel> seiten;
            for (const SeitenEintragPtr& e : b->eintraege())
                seiten.append(LesezeichenZiel{e->seite->dokument(), e->seite->nummer()});
            teile = export_::teileNachLesezeichen(zeichen, seiten);
        } else {
            const bool bereiche = wahl->art == u"bereiche";
            const QList<QList<int>> gruppen = bereiche ? export_::teileNachBereichen(wahl->bereiche, seitenzahl)
                                                       : export_::teileNachSeiten(seitenzahl, wahl->jeTeil);
            for (const QList<int>& g : gruppen)
                teile.append({g, teilTitel(g, !bereiche)});
        }
    } catch (const FormatFehler& fehler) {
        _k._meldung(fehler.text());
        co_return;
    }
    if (teile.isEmpty())
        co_return;

    auto dateien = std::make_shared<QList<BenannteDatei>>();
    const QString basis = _k._basisName();
    EditorKontext* k = &_k;
    const QFuture<bool> lauf = _k._ausfuehren(
        [=]() -> QFuture<void> { return teileSchreiben(b, teile, nachLesezeichen, basis, selbst, k, dateien); });
    const bool ok = co_await zukunft::warten(lauf);
    if (!ok || !selbst || _k.endet())
        co_return;
    _k._meldung(QString());
    const QFuture<std::optional<QString>> speichern = datei_dialoge::dateienSpeichern(*dateien);
    const std::optional<QString> gespeichertAls = co_await zukunft::warten(speichern);
    if (gespeichertAls && selbst && !_k.endet())
        _k._meldung(sprache::tr("Gespeichert: {0}", {*gespeichertAls}));
}

}  // namespace velmor
