/*
 * Keeps rendered page images within a byte budget and reuses the memory of those it drops. The
 * hash holds the images and the list holds the same keys, oldest use first; each entry remembers
 * its list position, so hash, list and byte count have to change together. An image that is
 * replaced, evicted or cleared is offered to a small pool, whose own lock lets another thread draw
 * from it.
 */
#include "plattform/seiten_bildspeicher.h"

#include <QSet>
#include <algorithm>

namespace velmor {

void SeitenBildSpeicher::setzeGrenze(qint64 grenze) {
    _grenze = grenze;
    // With -1 as the new key and nothing protected, images go purely by age, those of visible
    // pages included.
    _raeumen(-1, {});
}

void SeitenBildSpeicher::ablegen(int seite, bool ausschnitt, SeitenBild bild, const QSet<int>& geschuetzt) {
    const Schluessel s = schluessel(seite, ausschnitt);
    if (auto it = _eintraege.find(s); it != _eintraege.end()) {
        _belegt -= it->bild.bytes();
        _reihe.erase(it->lage);
        QImage alt = std::move(it->bild.bild);
        _eintraege.erase(it);
        _freigeben(std::move(alt));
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
    // Splicing keeps the node's iterator valid, so the entry's position needs no update. The
    // returned pointer reaches into the hash and holds only until the store next changes.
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
    for (auto& eintrag : _eintraege)
        _freigeben(std::move(eintrag.bild.bild));
    _eintraege.clear();
    _reihe.clear();
    _belegt = 0;
}

QImage SeitenBildSpeicher::Vorrat::nehmen(const QSize& groesse) {
    std::lock_guard halten(_sperre);
    // Noted even when nothing fits, because ablegen goes by it when it drops an image.
    _gefragt = groesse;
    for (auto it = _bilder.begin(); it != _bilder.end(); ++it) {
        if (it->size() == groesse) {
            QImage bild = std::move(*it);
            _bilder.erase(it);
            return bild;
        }
    }
    return {};
}

void SeitenBildSpeicher::Vorrat::ablegen(QImage bild) {
    // Only what nobody else holds can be drawn into again.
    if (bild.isNull() || bild.depth() != 32 || !bild.isDetached())
        return;
    QImage weg;  // let go of outside the lock
    std::lock_guard halten(_sperre);
    _bilder.push_front(std::move(bild));
    while (_bilder.size() > size_t(vorratMax)) {
        // The newest image is in front, so the search from the back finds the oldest of another
        // size. If three images of the wanted size wait and one of another size arrives, the
        // newcomer itself goes.
        auto fremd = std::find_if(_bilder.rbegin(), _bilder.rend(), [&](const QImage& b) { return b.size() != _gefragt; });
        auto raus = fremd != _bilder.rend() ? std::next(fremd).base() : std::prev(_bilder.end());
        weg = std::move(*raus);
        _bilder.erase(raus);
    }
}

int SeitenBildSpeicher::Vorrat::anzahl(const QSize& groesse) const {
    std::lock_guard halten(_sperre);
    return int(std::count_if(_bilder.begin(), _bilder.end(), [&](const QImage& b) { return b.size() == groesse; }));
}

int SeitenBildSpeicher::Vorrat::anzahl() const {
    std::lock_guard halten(_sperre);
    return int(_bilder.size());
}

QImage SeitenBildSpeicher::abgeben(const QSize& groesse, const QSet<int>& geschuetzt) {
    // Halving a key gives its page: the part image of page 7 has key 15, and 15 / 2 is 7. The
    // image found bypasses the pool and goes straight to the caller.
    for (const Schluessel s : _reihe) {
        auto it = _eintraege.find(s);
        if (geschuetzt.contains(int(s / 2)) || it->bild.bild.size() != groesse || it->bild.bild.depth() != 32 ||
            !it->bild.bild.isDetached())
            continue;
        QImage bild = std::move(it->bild.bild);
        _belegt -= qint64(bild.sizeInBytes());
        _reihe.erase(it->lage);
        _eintraege.erase(it);
        return bild;
    }
    return {};
}

int SeitenBildSpeicher::bilderMit(const QSize& groesse) const {
    return int(std::count_if(_eintraege.begin(), _eintraege.end(),
                             [&](const Eintrag& e) { return e.bild.bild.size() == groesse; }));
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
    QImage alt = std::move(eintrag->bild.bild);
    _eintraege.erase(eintrag);
    _freigeben(std::move(alt));
}

// Take a limit of 100, an old unprotected image of 40, a protected one of 50 and a new one of 60,
// together 150. If the new one is protected, the 40 goes, then the 50, leaving 60. If not, the 40
// goes, then the new one, leaving 50, so ablegen may not keep what it was given.
void SeitenBildSpeicher::_raeumen(Schluessel neu, const QSet<int>& geschuetzt) {
    const auto schuetzt = [&](Schluessel s) { return geschuetzt.contains(int(s / 2)); };
    // Oldest unprotected images first.
    for (auto it = _reihe.begin(); _belegt > _grenze && it != _reihe.end();) {
        // Step on first: _entfernen erases this key's node from the list being walked.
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
