/*
 * Builds bookmarks and derives changed copies from them, leaving the bookmark at hand as it was.
 * Replacement pages and their position changes lie in two parallel lists: mitErsatz extends both,
 * lageAuf reads them by the same index, and kopie carries both over or drops both. The position
 * list is set only on a fresh object, before it is handed out as const.
 */
#include "data/struktur/lesezeichen.h"

#include <utility>

namespace velmor {

Lesezeichen::Lesezeichen(QString titel, int ebene, LesezeichenZiel ziel, std::optional<double> oben,
                         QList<LesezeichenZiel> ersatzZiele, std::optional<QByteArray> aktion, bool geschlossen,
                         LesezeichenSicht sicht, LesezeichenAussehen aussehen)
    : _titel(std::move(titel)),
      _ebene(ebene),
      _ziel(std::move(ziel)),
      _oben(oben),
      _ersatzZiele(std::move(ersatzZiele)),
      _aktion(std::move(aktion)),
      _geschlossen(geschlossen),
      _sicht(std::move(sicht)),
      _aussehen(aussehen) {}

LesezeichenPtr Lesezeichen::neu(QString titel, int ebene, LesezeichenZiel ziel, std::optional<double> oben,
                                std::optional<QByteArray> aktion, bool geschlossen, LesezeichenSicht sicht,
                                LesezeichenAussehen aussehen) {
    return std::make_shared<const Lesezeichen>(std::move(titel), ebene, std::move(ziel), oben,
                                               QList<LesezeichenZiel>{}, std::move(aktion), geschlossen,
                                               std::move(sicht), aussehen);
}

bool Lesezeichen::zeigtAuf(const LesezeichenZiel& seite) const {
    return seite == _ziel || _ersatzZiele.contains(seite);
}

LesezeichenLage Lesezeichen::lageAuf(const LesezeichenZiel& seite) const {
    if (seite == _ziel)
        return {};
    const qsizetype i = _ersatzZiele.indexOf(seite);
    // The constructor accepts replacement targets without position changes, so the index may lie
    // past the end; positions then stay as they are.
    return i >= 0 && i < _ersatzLagen.size() ? _ersatzLagen[i] : LesezeichenLage{};
}

LesezeichenPtr Lesezeichen::mitErsatz(const LesezeichenZiel& seite, const LesezeichenLage& lage) const {
    QList<LesezeichenZiel> ersatz = _ersatzZiele;
    ersatz.append(seite);
    auto neu = std::make_shared<Lesezeichen>(_titel, _ebene, _ziel, _oben, std::move(ersatz), _aktion, _geschlossen,
                                             _sicht, _aussehen);
    neu->_ersatzLagen = _ersatzLagen;
    // Fills missing entries with the identity, so that the new change gets its page's index: two
    // targets without changes give two identities, and lage lands at index 2.
    neu->_ersatzLagen.resize(_ersatzZiele.size());
    neu->_ersatzLagen.append(lage);
    return neu;
}

LesezeichenPtr Lesezeichen::kopie(const LesezeichenKopie& a) const {
    // A new target page also drops the stored action, and clearing the top clears the view whose
    // numbers belong to it.
    auto neu = std::make_shared<Lesezeichen>(a.titel.value_or(_titel), a.ebene.value_or(_ebene),
                                             a.seite.value_or(_ziel), a.obenLoeschen ? std::nullopt : _oben,
                                             a.seite ? QList<LesezeichenZiel>{} : _ersatzZiele,
                                             a.seite ? std::nullopt : _aktion, _geschlossen,
                                             a.obenLoeschen ? LesezeichenSicht{} : _sicht, _aussehen);
    if (!a.seite)
        neu->_ersatzLagen = _ersatzLagen;
    return neu;
}

}  // namespace velmor
