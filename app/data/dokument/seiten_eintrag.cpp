#include "data/dokument/seiten_eintrag.h"

#include <algorithm>

namespace velmor {

// ---- SeitenEintrag -------------------------------------------------------------

SeitenEintragPtr SeitenEintrag::neu(SeitenEintragsFelder felder) {
    return std::make_shared<const SeitenEintrag>(Zugang(), std::move(felder));
}

SeitenEintrag::SeitenEintrag(Zugang, SeitenEintragsFelder felder) : SeitenEintragsFelder(std::move(felder)) {}

SeitenEintragPtr SeitenEintrag::mit(const SeitenEintragsAenderung& a) const {
    SeitenEintragsFelder f = *this;
    if (a.seite)
        f.seite = a.seite;
    if (a.anmerkungen)
        f.anmerkungen = *a.anmerkungen;
    if (a.ocr)
        f.ocr = *a.ocr;
    if (a.felder)
        f.felder = *a.felder;
    if (a.texte)
        f.texte = *a.texte;
    if (a.zusaetze)
        f.zusaetze = *a.zusaetze;
    if (a.messbereiche)
        f.messbereiche = *a.messbereiche;
    if (a.seitenTexte)
        f.seitenTexte = *a.seitenTexte;
    return neu(std::move(f));
}

SeitenEintragPtr SeitenEintrag::mitFremden(QList<FremdeAnmerkungPtr> fremde) const {
    SeitenEintragsFelder f = *this;
    f.fremde = std::move(fremde);
    return neu(std::move(f));
}

SeitenEintragPtr SeitenEintrag::mitBeschriftung(std::optional<QString> beschriftung) const {
    SeitenEintragsFelder f = *this;
    f.beschriftung = std::move(beschriftung);
    return neu(std::move(f));
}

int SeitenEintrag::kommentare() const {
    const auto offen = std::count_if(fremde.begin(), fremde.end(), [](const auto& f) { return !f->entfernt; });
    return static_cast<int>(anmerkungen.size() + offen);
}

std::optional<double> SeitenEintrag::massstabBei(const PdfPunkt& punkt) const {
    const auto bereich = messbereich::messbereichBei(messbereiche, punkt);
    if (!bereich)
        return std::nullopt;
    return bereich->massstab;
}

QList<SeitenEintragPtr> mitEintrag(QList<SeitenEintragPtr> liste, int seite, SeitenEintragPtr eintrag) {
    liste[seite] = std::move(eintrag);
    return liste;
}

// ---- QuellUrsprung ---------------------------------------------------------------

QuellUrsprung QuellUrsprung::nachGroesse(const GroessenAnpassung& g) const {
    // The pass maps a point p of the page to g.faktor · (p − ecke) + (g.dx,
    // g.dy), `ecke` the corner of the page's visible box, and puts that
    // box at the origin. Recorded against the source's own box corner,
    // which stood at (groesse.dx, groesse.dy) before and at `ecke` minus
    // `versatz` now: the factors multiply, the offsets follow.
    QuellUrsprung u = *this;
    const double f = groesse ? groesse->faktor : 1.0;
    u.groesse = SeitenSkalierung{f * g.faktor, g.dx - g.faktor * versatz.x, g.dy - g.faktor * versatz.y};
    u.versatz = {-u.groesse->dx, -u.groesse->dy};
    return u;
}

QuellUrsprung QuellUrsprung::nachZuschnitt(const PdfRechteck& box) const {
    // The crop leaves the page's content and annotations in place and
    // moves only where the visible box begins.
    QuellUrsprung u = *this;
    u.versatz = {versatz.x + std::min(box.links, box.rechts), versatz.y + std::min(box.unten, box.oben)};
    return u;
}

}  // namespace velmor
