#include "screens/editor/signieren.h"

#include "screens/editor/dienste.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signatur_speicher.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "widgets/datei_dialoge.h"
#include "widgets/digitale_id_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QFile>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace velmor {

namespace {

// What the busy step of one signing needs and gives back.
struct SignierAuftrag {
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    // The opened file's own bytes when the document is unchanged; none:
    // the document is saved first.
    std::optional<QByteArray> eigeneBytes;
    SignierenWahl wahl;
    signatur::SignaturAngaben angaben;
    // Set by the job.
    QString name;
    QByteArray signiert;
    bool schonSigniert = false;
    // Why the signing service did not sign: what the dialog's choice
    // (key, password, timestamp service) led to, which the user mends there.
    QString fehler;
};

// The file the unchanged document is: the one at its path (a save since
// opening wrote it there), else the bytes it was opened from. None for a
// document with unsaved changes or whose file cannot be read, and for a
// file that takes no update of its own (a damaged last section): its save
// writes it anew, as the user agreed to before signing.
std::optional<QByteArray> eigeneDatei(const PdfBearbeitung& b) {
    if (b.ungespeichert() || !dokument_speichern::speichernHaengtAn(b))
        return std::nullopt;
    if (const std::optional<QString>& pfad = b.pfad()) {
        QFile datei(*pfad);
        if (!datei.open(QIODevice::ReadOnly))
            return std::nullopt;
        return datei.readAll();
    }
    if (b.quellen().isEmpty())
        return std::nullopt;
    return dokument_laden::rohdaten(*b.quellen().first());
}

zukunft::Ablauf<void> signierenAuftrag(std::shared_ptr<SignierAuftrag> a) {
    const SignierenWahl& w = a->wahl;
    a->name = w.zertName.value_or(QString());
    a->fehler.clear();
    if (!w.zertName && w.pfx) {
        const QFuture<QString> f = SignaturDienst::pfxName(*w.pfx, w.kennwort);
        try {
            a->name = co_await zukunft::warten(f);
        } catch (...) {
            a->fehler = fehler::text(std::current_exception());
            co_return;
        }
        // A file's certificate is known only now: the stamp's issuer line
        // comes from it as a store certificate's does from the list.
        if (a->angaben.aussteller.isEmpty())
            a->angaben.aussteller = SignaturDienst::pfxAussteller(*w.pfx, w.kennwort);
    }
    QByteArray bytes;
    if (a->eigeneBytes) {
        bytes = *a->eigeneBytes;
    } else {
        const QFuture<SpeicherErgebnis> f = pdfEditorDienste().speichern(a->bearbeitung);
        bytes = (co_await zukunft::warten(f)).pdf;
    }
    if (w.zertifizieren && signatur::schonSigniert(bytes)) {
        a->schonSigniert = true;
        co_return;
    }
    a->angaben.name = a->name;
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(bytes, a->angaben);
    const QFuture<SignaturErgebnis> f =
        SignaturDienst::signieren(v.zuSignieren(), w.fingerabdruck, w.kennwort, w.pades, w.pfx, w.zeitstempel);
    SignaturErgebnis ergebnis;
    try {
        ergebnis = co_await zukunft::warten(f);
    } catch (...) {
        a->fehler = fehler::text(std::current_exception());
        co_return;
    }
    a->signiert = v.einsetzen(ergebnis.cms);
}

}  // namespace

zukunft::Ablauf<void> EditorSignieren::_signieren() {
    if (_k._b().daten().schutz) {
        _k._meldung(sprache::tr(
            "Kennwortgeschützte PDFs lassen sich nicht signieren. Erst den Kennwortschutz entfernen."));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto auftrag = std::make_shared<SignierAuftrag>();
    auftrag->bearbeitung = _k.bearbeitung();
    // An unchanged document is signed on the bytes of its file: a rewrite
    // would break the signatures the file already carries. A changed one is
    // saved first, and the checks before saving ask when that rewrite
    // breaks signatures. Either way the signed file is a file saved, so the
    // questions of a save (empty required fields, marked redactions) come
    // first; an unchanged document is no rewrite and raises no question
    // about its signatures.
    auftrag->eigeneBytes = eigeneDatei(_k._b());
    {
        const QFuture<bool> pruefung = _k._vorDemSpeichern();
        const bool weiter = co_await zukunft::warten(pruefung);
        if (!selbst || _k.endet() || !weiter)
            co_return;
    }

    QList<ZertifikatEintrag> zertifikate;
    try {
        const QFuture<QList<ZertifikatEintrag>> f = SignaturDienst::zertifikate();
        zertifikate = co_await zukunft::warten(f);
    } catch (...) {
        if (selbst && !_k.endet())
            _k._meldung(sprache::tr("Zertifikate nicht lesbar: {0}", {_k.fehlerText(std::current_exception())}));
        co_return;
    }
    if (!selbst || _k.endet())
        co_return;

    // A signing that fails for what the dialog chose (a password, the
    // timestamp service) opens the dialog again with everything as it was
    // and the reason; a place drawn for a visible signature stays drawn.
    std::optional<SignierenWahl> vorher;
    QString fehler;
    std::optional<std::pair<int, PdfRechteck>> platz;
    std::optional<QSet<int>> seiten;
    for (;;) {
        SignierenEingaben eingaben;
        for (const ZertifikatEintrag& z : zertifikate)
            eingaben.zertifikate.append({z.aussteller, z.fingerabdruck, z.gueltigBis, z.name});
        eingaben.ids = DigitaleIdSpeicher().laden();
        const QString autor = Einstellungen::instanz().autor;
        eingaben.idErstellen = [autor](QWidget* fenster) {
            return digitale_id_dialog::digitaleIdErstellenDialog(fenster, autor);
        };
        eingaben.profile = SignaturProfilSpeicher().laden();
        eingaben.profileSpeichern = [](const QList<SignaturProfil>& liste) {
            SignaturProfilSpeicher().speichern(liste);
        };
        eingaben.letzte = SignaturStilSpeicher().laden();
        // Certifying is for a first signature only: not offered once there is one.
        eingaben.schonSigniert = auftrag->eigeneBytes ? signatur::schonSigniert(*auftrag->eigeneBytes)
                                                      : !dokument_speichern::signaturNamen(_k._b()).isEmpty();
        eingaben.vorher = vorher;
        eingaben.fehler = fehler;
        const QFuture<std::optional<SignierenWahl>> dialog =
            werkzeug_dialoge::signierenDialog(_k.dialogEltern(), eingaben);
        const std::optional<SignierenWahl> wahl = co_await zukunft::warten(dialog);
        if (!selbst || _k.endet() || !wahl)
            co_return;
        try {
            SignaturStilSpeicher().speichern(wahl->stil, wahl->grund, wahl->ort, wahl->pades, wahl->zeitstempel);
        } catch (const Fehler&) {
            // Only next time's presets are lost; the signature does not need
            // them.
        }

        signatur::SignaturAngaben angaben;
        angaben.aussteller = wahl->aussteller;
        angaben.grund = wahl->grund;
        angaben.ort = wahl->ort;
        angaben.pades = wahl->pades;
        angaben.stil = wahl->stil;
        angaben.zertifizieren = wahl->zertifizieren;
        angaben.seite = _k._seitenIndex();
        if (wahl->sichtbar) {
            if (!platz) {
                const QFuture<std::optional<std::pair<int, PdfRechteck>>> platzF =
                    _k._signaturPlatzAufziehen(sprache::tr(
                        "Signaturplatz auf der Seite aufziehen oder antippen (Esc oder anderes Werkzeug bricht ab)"));
                platz = co_await zukunft::warten(platzF);
                if (!selbst || _k.endet() || !platz)
                    co_return;
                seiten.reset();
                if (_k._b().seitenzahl() > 1) {
                    const QFuture<std::optional<QSet<int>>> seitenF = _signaturSeitenWaehlen(platz->first);
                    seiten = co_await zukunft::warten(seitenF);
                    if (!selbst || _k.endet() || !seiten || seiten->isEmpty())
                        co_return;
                }
            }
            angaben.seite = platz->first;
            angaben.rechteck = platz->second;
            // A stamp placed by a tap near an edge stays on the page.
            if (const QuellSeitePtr& s = _k._b().eintraege()[platz->first]->seite) {
                const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*s);
                angaben.rechteck = seiten_werkzeuge::aufSeiteGeschoben(platz->second, breite, hoehe);
            }
            if (seiten) {
                if (!seiten->contains(angaben.seite))
                    angaben.seite = *std::min_element(seiten->cbegin(), seiten->cend());
                for (const int s : *seiten)
                    if (s != angaben.seite)
                        angaben.weitereSeiten.insert(s, _k._b().eintraege()[s]->seite->drehung());
            }
        }
        angaben.drehung = _k._b().eintraege()[angaben.seite]->seite->drehung();
        auftrag->angaben = angaben;
        auftrag->wahl = *wahl;

        const QFuture<bool> lauf =
            _k._ausfuehren([auftrag]() -> QFuture<void> { return signierenAuftrag(auftrag); });
        const bool ok = co_await zukunft::warten(lauf);
        if (!ok)
            co_return;
        if (auftrag->fehler.isEmpty())
            break;
        if (!selbst || _k.endet())
            co_return;
        vorher = *wahl;
        fehler = auftrag->fehler;
    }
    if (auftrag->schonSigniert) {
        if (selbst && !_k.endet())
            _k._meldung(sprache::tr("Das Dokument ist schon signiert, zertifizieren geht nur als erste Signatur"));
        co_return;
    }
    {
        // A further signature, and the changes saved with it, may go beyond
        // what a certification of the document allows.
        const QFuture<bool> frage = _k._zertifizierungFragen(auftrag->signiert);
        const bool weiter = co_await zukunft::warten(frage);
        if (!weiter || !selbst || _k.endet())
            co_return;
    }
    const QString vorschlag = datei_dialoge::dateinameMitZusatz(auftrag->bearbeitung->name(), sprache::tr("signiert"));
    const QFuture<std::optional<QString>> speichern = datei_dialoge::pdfSpeichern(auftrag->signiert, vorschlag);
    const std::optional<QString> pfad = co_await zukunft::warten(speichern);
    if (!pfad || !selbst || _k.endet())
        co_return;
    _k._meldung(sprache::tr("Signiert von {0} und gespeichert", {auftrag->name}));
    DateiDaten datei{auftrag->signiert, vorschlag, std::nullopt};
    if (!pfad->isEmpty()) {
        datei.name = pfad->section(u'/', -1);
        datei.pfad = *pfad;
    }
    _k._dateiOeffnen(datei);
}

zukunft::Ablauf<std::optional<QSet<int>>> EditorSignieren::_signaturSeitenWaehlen(int seite) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<SignaturSeitenWahl>> f = signatur_seiten_dialog::signaturSeitenDialog(
        _k.dialogEltern(), seite, _k._b().seitenzahl(), _seitenArt, _seitenBereich);
    const std::optional<SignaturSeitenWahl> wahl = co_await zukunft::warten(f);
    if (!wahl || !selbst)
        co_return std::nullopt;
    _seitenArt = wahl->art;
    _seitenBereich = wahl->bereich;
    co_return wahl->seiten;
}

}  // namespace velmor
