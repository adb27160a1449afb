#include "plattform/seiten_bildspeicher.h"

#include <QSet>
#include <algorithm>

namespace velmor {

void SeitenBildSpeicher::setzeGrenze(qint64 grenze) {
    _grenze = grenze;
    _raeumen(-1, {});
}

void SeitenBildSpeicher::ablegen(int seite, bool ausschnitt, SeitenBild bild, const QSet<int>& geschuetzt) {
    const Schluessel s = schluessel(seite, ausschnitt);
    if (auto it = _eintraege.find(s); it != _eintraege.end()) {
        _belegt -= it->bild.bytes();
        _reihe.erase(it->lage);
        _eintraege.erase(it);
    }
    _belegt += bild.bytes();
    _reihe.push_back(s);
    _eintraege.insert(s, Eintrag{std::move(bild), std::prev(_reihe.end())});
    _raeumen(s, geschuetzt);
}

const SeitenBild* SeitenBildSpeicher::holen(int seite, bool ausschnitt) {
    auto it = _eintraege.find(schluessel(seite, ausschnitt));
    if (it == _eintraege.end())
        return nullptr;
    _reihe.splice(_reihe.end(), _reihe, it->lage);
    return &it->bild;
}

const SeitenBild* SeitenBildSpeicher::ansehen(int seite, bool ausschnitt) const {
    auto it = _eintraege.constFind(schluessel(seite, ausschnitt));
    return it == _eintraege.constEnd() ? nullptr : &it->bild;
}

void SeitenBildSpeicher::entfernen(int seite) {
    for (bool ausschnitt : {false, true}) {
        _entfernen(schluessel(seite, ausschnitt));
    }
}

void SeitenBildSpeicher::leeren() {
    _eintraege.clear();
    _reihe.clear();
    _belegt = 0;
}

QList<int> SeitenBildSpeicher::seiten() const {
    QSet<int> seiten;
    for (auto it = _eintraege.constBegin(); it != _eintraege.constEnd(); ++it)
        seiten.insert(int(it.key() / 2));
    QList<int> liste(seiten.begin(), seiten.end());
    std::sort(liste.begin(), liste.end());
    return liste;
}

void SeitenBildSpeicher::_entfernen(Schluessel s) {
    auto eintrag = _eintraege.find(s);
    if (eintrag == _eintraege.end())
        return;
    _belegt -= eintrag->bild.bytes();
    _reihe.erase(eintrag->lage);
    _eintraege.erase(eintrag);
}

void SeitenBildSpeicher::_raeumen(Schluessel neu, const QSet<int>& geschuetzt) {
    const auto schuetzt = [&](Schluessel s) { return geschuetzt.contains(int(s / 2)); };
    // Oldest unprotected images first.
    for (auto it = _reihe.begin(); _belegt > _grenze && it != _reihe.end();) {
        const Schluessel s = *it++;
        if (s != neu && !schuetzt(s))
            _entfernen(s);
    }
    // Then the new image when its page is not protected.
    if (_belegt > _grenze && neu >= 0 && !schuetzt(neu))
        _entfernen(neu);
    // Then protected ones, never the new one.
    for (auto it = _reihe.begin(); _belegt > _grenze && it != _reihe.end();) {
        const Schluessel s = *it++;
        if (s != neu)
            _entfernen(s);
    }
}

}  // namespace velmor
