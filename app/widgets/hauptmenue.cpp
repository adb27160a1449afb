/*
 * Describes the main menu as data and then turns that data into a QMenu. bauen reads the state
 * once, asks the action source for each command by id and leaves out commands that have no action;
 * the commands land in one flat list, and groups refer to them by index. menueBauen walks the
 * groups and makes a submenu for each, with the command search above and the settings below.
 * Ticks, hints and enabled states are fixed when bauen runs, so a changed state shows only after
 * building again.
 */
#include "widgets/hauptmenue.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/werkzeug_dialoge.h"

#include <QAction>
#include <QMenu>

namespace velmor::hauptmenue {

namespace {

// Optional parts of an entry, set by designated initializers. C++ wants those in declaration
// order, so moving a field breaks calls such as {.haken = …, .hinweis = …}. An entry with `aktiv`
// false still appears, greyed; only a missing action removes it.
struct Optionen {
    bool aktiv = true;
    bool haken = false;
    std::optional<QString> hinweis{};
    std::optional<QString> kuerzel{};
};

// Fills one build: items are made before the group that holds them, and
// closing a group gives it every item made since the previous group.
class Bau {
public:
    // Keeps a reference to the action source, which therefore has to outlive this object.
    Bau(const Aktionen& aktionen) : _aktionen(aktionen) {}

    // The lookup comes first, so a command without an action leaves no trace, neither in the flat
    // list nor in the open group. With an empty action source that holds for every command, and
    // the finished menu has no groups and no settings entry.
    void eintrag(const QString& id, const QString& titel, const Optionen& o = Optionen{}) {
        std::function<void()> aktion = _aktionen ? _aktionen(id) : std::function<void()>();
        if (!aktion)
            return;
        Befehl b;
        b.id = id;
        b.titel = titel;
        b.hinweis = o.hinweis;
        b.kuerzel = o.kuerzel;
        b.aktion = std::move(aktion);
        b.aktiv = o.aktiv;
        _menue.befehle.append(std::move(b));
        // Has to follow the append, because the index is the new size minus one: the first command
        // gets 0. An index stays valid while the list grows, where a pointer to the element might
        // not. The tick is kept in the entry, not in the command.
        _offen.append(Eintrag{static_cast<int>(_menue.befehle.size() - 1), o.haken});
    }
    // A separator is an entry without a command. It is added only after a command, so skipped
    // commands cause neither a leading nor a doubled line. If all commands between two calls are
    // missing, the second call adds nothing.
    void trenner() {
        if (!_offen.isEmpty() && _offen.last().befehl)
            _offen.append(Eintrag{});
    }
    // Closes the open group. Trailing separators go first; they remain when the commands after the
    // last trenner were left out. The commands made since the previous group then get this title.
    // If "Datei" ends with 10 commands, 0 to 9 are stamped and `_gestempelt` becomes 10, where
    // "Seiten" starts.
    void gruppe(const QString& id, const QString& titel) {
        while (!_offen.isEmpty() && !_offen.last().befehl)
            _offen.removeLast();
        for (int i = _gestempelt; i < _menue.befehle.size(); ++i)
            _menue.befehle[i].gruppe = titel;
        // Moved on even when the group is left out, so the next group never stamps commands that
        // came before this call.
        _gestempelt = static_cast<int>(_menue.befehle.size());
        // A group none of whose commands exist yet is left out.
        if (!_offen.isEmpty())
            _menue.gruppen.append({id, titel, _offen});
        // The group above took a copy; the next one has to start empty, or it would list these
        // entries again.
        _offen.clear();
    }
    // Expects the settings command to be made after the last gruppe call, and takes the last open
    // entry as that command. If it was skipped for want of an action, nothing is open and
    // `einstellungen` stays as it was. The menu is moved out, so the object is spent afterwards.
    Menue fertig() {
        if (!_offen.isEmpty() && _offen.last().befehl)
            _menue.einstellungen = *_offen.last().befehl;
        _offen.clear();
        return std::move(_menue);
    }

private:
    const Aktionen& _aktionen;
    Menue _menue;
    // Commands and separators made since the last gruppe call, in display order.
    QList<Eintrag> _offen;
    // Index of the first command that has no group title yet.
    int _gestempelt = 0;
};

}  // namespace

// The order of the calls is the order on screen: entries belong to the next gruppe call below
// them, not to the one above. To add a command, place it before its group's closing call and give
// the action source an action for the same id.
Menue bauen(const Zustand& z, const Aktionen& aktionen) {
    Bau m(aktionen);
    const bool lesen = !z.seitenModus;

    m.eintrag("speichern_unter", sprache::tr("Speichern unter"), {.kuerzel = sprache::tr("Strg+Umschalt+S")});
    m.eintrag("drucken", sprache::tr("Drucken …"), {.kuerzel = sprache::tr("Strg+P")});
    m.eintrag("netzdrucken", sprache::tr("Drucker im Netzwerk …"));
    m.eintrag("mail", sprache::tr("Per Mail senden …"));
    // With one open document this would only repeat the plain mail command, so it needs two. With
    // three open, the German hint reads "3 PDFs als Anhänge einer Mail".
    if (z.offeneDokumente >= 2)
        m.eintrag("mail_alle", sprache::tr("Alle geöffneten PDFs per Mail senden …"),
                  {.hinweis = sprache::tr("{0} PDFs als Anhänge einer Mail", {z.offeneDokumente})});
    m.trenner();
    m.eintrag("pdfa", sprache::tr("Als PDF/A speichern …"), {.hinweis = sprache::tr("Langzeitarchivierung")});
    m.eintrag("platzbedarf", sprache::tr("Platzbedarf …"), {.hinweis = sprache::tr("Was die Datei groß macht")});
    m.eintrag("optimieren", sprache::tr("Dateigröße verkleinern …"));
    m.trenner();
    // No attachments means no hint at all instead of a zero. The explicit std::optional gives both
    // branches of the condition a common type.
    m.eintrag("anhaenge", sprache::tr("Dateianhänge …"),
              {.hinweis = z.anhaenge > 0 ? std::optional(sprache::tr("{0} im Dokument", {z.anhaenge}))
                                         : std::nullopt});
    m.eintrag("eigenschaften", sprache::tr("Dokumenteigenschaften …"));
    m.gruppe("datei", sprache::tr("Datei"));

    const QString bereich = sprache::tr("Bereich, gerade/ungerade, Hoch-/Querformat");
    m.eintrag("bereich_loeschen", sprache::tr("Seiten löschen …"), {.hinweis = bereich});
    m.eintrag("bereich_drehen", sprache::tr("Seiten drehen …"), {.hinweis = bereich});
    m.eintrag("auswaehlen", sprache::tr("Seiten auswählen …"));
    m.trenner();
    m.eintrag("zuschneiden", sprache::tr("Seiten zuschneiden …"));
    m.eintrag("groesse", sprache::tr("Seitengröße ändern …"));
    m.eintrag("normalisieren", sprache::tr("Seiten normalisieren …"),
              {.hinweis = sprache::tr("Alle Seiten auf eine Größe")});
    m.eintrag("aufteilen", sprache::tr("Seiten aufteilen …"), {.hinweis = sprache::tr("z. B. A3 in zwei A4")});
    m.trenner();
    m.eintrag("seiten_ausschneiden", sprache::tr("Seiten ausschneiden"));
    m.eintrag("seiten_kopieren", sprache::tr("Seiten kopieren"));
    m.eintrag("seiten_einfuegen_ablage", sprache::tr("Seiten einfügen"));
    m.eintrag("einfuegen", sprache::tr("Seiten aus Datei einfügen …"));
    m.eintrag("ersetzen", sprache::tr("Seiten ersetzen …"));
    m.eintrag("teilen", sprache::tr("Dokument teilen …"));
    m.eintrag("leer", sprache::tr("Leere Seite einfügen"));
    m.eintrag("als_bild", sprache::tr("Seiten in Bilder umwandeln …"),
              {.hinweis = sprache::tr("Text danach nicht mehr durchsuchbar")});
    m.eintrag("beschriftung", sprache::tr("Seitenbeschriftung …"), {.hinweis = sprache::tr("z. B. i, ii, iii vor 1, 2, 3")});
    m.trenner();
    m.eintrag("leere_loeschen", sprache::tr("Leere Seiten löschen …"), {.hinweis = sprache::tr("Auch gescannte Leerseiten")});
    m.eintrag("doppelte_seiten", sprache::tr("Doppelte Seiten finden …"),
              {.hinweis = sprache::tr("Gleicher Text und gleiches Bild")});
    m.eintrag("pro_blatt", sprache::tr("Mehrere Seiten pro Blatt …"),
              {.hinweis = sprache::tr("z. B. 2 A4 auf A3, als Kopie")});
    m.eintrag("gerade", sprache::tr("Scans gerade richten …"));
    m.eintrag("scans_aufbereiten", sprache::tr("Scans aufbereiten …"),
              {.hinweis = sprache::tr("Kontrast, Schwarzweiß, Farben umkehren")});
    m.gruppe("seiten", sprache::tr("Seiten"));

    m.eintrag("kopf", sprache::tr("Kopf-/Fußzeile, Seitenzahlen …"));
    m.eintrag("wasserzeichen", sprache::tr("Wasserzeichen …"));
    m.eintrag("hintergrund", sprache::tr("Hintergrund …"));
    m.eintrag("ueberlagern", sprache::tr("Seiten überlagern …"), {.hinweis = sprache::tr("Planrahmen, Briefbogen aus PDF")});
    m.eintrag("code", sprache::tr("QR-Code oder Barcode einfügen …"));
    m.eintrag("graustufen", sprache::tr("In Graustufen umwandeln …"));
    m.eintrag("einfaerben", sprache::tr("Seiten neu einfärben …"),
              {.hinweis = sprache::tr("Text- und Hintergrundfarbe tauschen")});
    m.eintrag("schriften", sprache::tr("Schriften ersetzen und einbetten …"),
              {.hinweis = sprache::tr("Schriften des Dokuments anzeigen und tauschen")});
    m.trenner();
    // Replacing text is offered in the reading view only; the rest of this group does not depend
    // on the view.
    if (lesen)
        m.eintrag("text_ersetzen", sprache::tr("Suchen und Ersetzen …"),
                  {.hinweis = sprache::tr("Im Seitentext, in der Originalschrift")});
    m.eintrag("tabelle", sprache::tr("Tabelle einfügen …"),
              {.hinweis = sprache::tr("Fest in die Seite, auch aus Excel einfügen")});
    m.eintrag("objekte", sprache::tr("Objekte bearbeiten …"),
              {.hinweis = sprache::tr("Bilder und Grafik des Originals")});
    m.eintrag("ebene_neu", sprache::tr("Neue Ebene …"));
    m.eintrag("webadressen", sprache::tr("Webadressen verlinken"),
              {.hinweis = sprache::tr("www, https und E-Mail im Text anklickbar")});
    m.gruppe("gestalten", sprache::tr("Gestalten"));

    // In page mode the group begins with the import below, since stepping through comments and
    // hiding them belong to the reading view.
    if (lesen) {
        m.eintrag("kommentar_vor", sprache::tr("Nächster Kommentar"));
        m.eintrag("kommentar_zurueck", sprache::tr("Vorheriger Kommentar"));
        m.eintrag("kommentare_aus", sprache::tr("Kommentare ausblenden"),
                  {.haken = z.kommentareAus, .hinweis = sprache::tr("Nur in der Ansicht, sie bleiben im PDF")});
        m.trenner();
    }
    m.eintrag("xfdf_import", sprache::tr("Kommentare importieren (XFDF, FDF) …"));
    m.eintrag("xfdf_export", sprache::tr("Kommentare exportieren (XFDF) …"));
    m.eintrag("fdf_export", sprache::tr("Kommentare exportieren (FDF) …"));
    m.trenner();
    m.eintrag("begriffe", sprache::tr("Begriffe aus Liste hervorheben …"),
              {.hinweis = sprache::tr("z. B. Prüfpunkte, Gewerke, Normen")});
    m.eintrag("abflachen", sprache::tr("Kommentare abflachen …"),
              {.hinweis = sprache::tr("Kopie mit fest eingebrannten Kommentaren")});
    m.eintrag("kommentare_loeschen", sprache::tr("Kommentare löschen …"),
              {.hinweis = sprache::tr("Alle im Dokument oder auf der Seite")});
    m.gruppe("kommentare", sprache::tr("Kommentare"));

    // The form group exists in the reading view only.
    if (lesen) {
        m.eintrag("formular_erkennen", sprache::tr("Formular erkennen"),
                  {.hinweis = sprache::tr("Kästchen, Linien und leere Felder ausfüllbar")});
        m.eintrag("formular_tabs", sprache::tr("Tab-Reihenfolge der Felder"));
        m.eintrag("formular_rechenfolge", sprache::tr("Berechnungsreihenfolge …"),
                  {.hinweis = sprache::tr("Rechenfelder: Summe, Produkt, Mittelwert …")});
        m.eintrag("formular_zuruecksetzen", sprache::tr("Formular zurücksetzen"));
        m.trenner();
        m.eintrag("formular_exportieren", sprache::tr("Formulardaten exportieren (XFDF)"));
        m.eintrag("formular_mail", sprache::tr("Formulardaten per E-Mail senden"),
                  {.hinweis = sprache::tr("Feldwerte als XFDF im Anhang")});
        m.eintrag("formular_importieren", sprache::tr("Formulardaten importieren (XFDF)"));
        m.eintrag("formular_csv", sprache::tr("Formulare aus CSV befüllen"));
    }
    // Called in both views. In page mode no entry was made since "Kommentare" closed, so gruppe
    // finds nothing open and adds no empty submenu.
    m.gruppe("formular", sprache::tr("Formular"));

    // The count is passed twice, once to choose the plural form and once to fill {0}. The hint is
    // set at zero too and then reads "0 vorgemerkt".
    m.eintrag("schwaerzen", sprache::tr("Schwärzungen anwenden"),
              {.hinweis = sprache::trn("{0} vorgemerkt|{0} vorgemerkt", z.vorgemerkteSchwaerzungen, {z.vorgemerkteSchwaerzungen})});
    m.eintrag("muster_schwaerzen", sprache::tr("Suchen und schwärzen …"),
              {.hinweis = sprache::tr("E-Mail, Telefon, IBAN, eigener Begriff")});
    m.eintrag("bereinigen", sprache::tr("Dokument bereinigen …"));
    m.trenner();
    // The method is dereferenced only when one is set; without it the hint is "aus", so this entry
    // has a hint in either case.
    m.eintrag("kennwort", sprache::tr("Kennwortschutz …"),
              {.hinweis = z.kennwortVerfahren ? sprache::tr("an ({0})", {*z.kennwortVerfahren}) : sprache::tr("aus")});
    m.eintrag("signieren", sprache::tr("Digital signieren …"));
    m.eintrag("signaturen", sprache::tr("Signaturen prüfen"));
    m.gruppe("schuetzen", sprache::tr("Schützen"));

    m.eintrag("word", sprache::tr("Als Word exportieren (.docx) …"));
    m.eintrag("excel", sprache::tr("Als Excel exportieren (.xlsx) …"),
              {.hinweis = sprache::tr("Tabellen, Leistungsverzeichnisse")});
    m.eintrag("powerpoint", sprache::tr("Als PowerPoint exportieren (.pptx) …"),
              {.hinweis = sprache::tr("Je Seite eine Folie")});
    m.eintrag("text_export", sprache::tr("Als Text exportieren …"));
    m.eintrag("bilder", sprache::tr("Als Bilder exportieren …"));
    m.gruppe("exportieren", sprache::tr("Exportieren"));

    m.eintrag("schnappschuss", sprache::tr("Schnappschuss …"),
              {.hinweis = sprache::tr("Bereich als Bild in die Zwischenablage")});

    // Asked at every build: the data may have been installed meanwhile.
    m.eintrag("ocr", sprache::tr("Text erkennen (OCR)"),
              {.aktiv = z.ocrVorhanden,
               .hinweis = z.ocrVorhanden ? sprache::tr("Für Seiten ohne Text, z. B. Scans")
                                         : sprache::tr("Sprachdaten fehlen (tesseract-ocr-deu, tesseract-ocr-eng)")});
    m.eintrag("vergleichen", sprache::tr("Mit anderem PDF vergleichen …"));
    m.eintrag("barriere", sprache::tr("Barrierefreiheit prüfen …"));
    m.eintrag("woerter", sprache::tr("Wörter zählen …"), {.hinweis = sprache::tr("Wörter, Zeichen, Zeilen")});
    m.gruppe("werkzeuge", sprache::tr("Werkzeuge"));

    if (lesen) {
        // The index counts from 0. In a history of three views, index 0 greys this entry and index
        // 2 greys "Nächste Ansicht", while index 1 leaves both usable. With a single view both are
        // grey.
        m.eintrag("ansicht_zurueck", sprache::tr("Letzte Ansicht"),
                  {.aktiv = z.verlaufIndex > 0, .kuerzel = sprache::tr("Alt+Links")});
        m.eintrag("ansicht_vor", sprache::tr("Nächste Ansicht"),
                  {.aktiv = z.verlaufIndex < z.verlaufLaenge - 1, .kuerzel = sprache::tr("Alt+Rechts")});
        m.eintrag("erste_seite", sprache::tr("Erste Seite"));
        m.eintrag("letzte_seite", sprache::tr("Letzte Seite"));
        m.trenner();
        m.eintrag("zoom_echt", sprache::tr("Tatsächliche Größe (100 %)"), {.kuerzel = sprache::tr("Strg+1")});
        m.eintrag("zoom_breite", sprache::tr("Seitenbreite einpassen"), {.kuerzel = sprache::tr("Strg+2")});
        m.eintrag("zoom_seite", sprache::tr("Ganze Seite"), {.kuerzel = sprache::tr("Strg+0")});
        m.eintrag("lesemodus", sprache::tr("Lesemodus"),
                  {.haken = z.lesemodus, .hinweis = sprache::tr("Ohne Werkzeugleiste, Seitenleiste und Statusleiste")});
        m.eintrag("ansicht_rechts", sprache::tr("Ansicht nach rechts drehen"),
                  {.hinweis = sprache::tr("Nur die Anzeige, das Dokument bleibt unverändert")});
        m.eintrag("ansicht_links", sprache::tr("Ansicht nach links drehen"));
        m.eintrag("duenne_linien", sprache::tr("Dünne Linien"),
                  {.haken = z.duenneLinien, .hinweis = sprache::tr("Alle Linien haarfein, z. B. für dichte Pläne")});
        m.eintrag("transparenzgitter", sprache::tr("Transparenzgitter"),
                  {.haken = z.transparenzgitter, .hinweis = sprache::tr("Zeigt, wo die Seite kein Papier hat")});
        m.trenner();
        m.eintrag("vorlesen_seite", sprache::tr("Seite vorlesen"));
        m.eintrag("vorlesen_ab_hier", sprache::tr("Ab dieser Seite bis zum Ende vorlesen"));
        // Stays visible but grey while nothing is being read aloud, so the entries around it keep
        // their places.
        m.eintrag("vorlesen_ende", sprache::tr("Vorlesen beenden"), {.aktiv = z.liestVor});
        m.trenner();
    }
    // From here on the entries exist in both views. In page mode they are the whole "Ansicht"
    // group, without a separator above them.
    m.eintrag("geteilt", sprache::tr("Geteilte Ansicht"), {.haken = z.geteilt});
    // No second line without a transition or for "none".
    const QString uebergang = z.uebergang && *z.uebergang != u"R" ? werkzeug_dialoge::uebergangName(*z.uebergang) : QString();
    // The test is repeated because the empty text alone would count as a hint that is set, and
    // aktionBauen would then assign it as tool tip.
    m.eintrag("uebergaenge", sprache::tr("Seitenübergänge …"),
              {.hinweis = z.uebergang && *z.uebergang != u"R" ? std::optional(uebergang) : std::nullopt});
    m.eintrag("hilfslinien", sprache::tr("Hilfslinien …"),
              {.hinweis = sprache::tr("Auch aus dem Lineal ziehen; Seite daran teilen")});
    m.eintrag("praesentation", sprache::tr("Präsentation (Vollbild)"));
    m.gruppe("ansicht", sprache::tr("Ansicht"));

    // Must stay after the last gruppe call: fertig takes this open entry as the settings command,
    // and a group closed below it would swallow it.
    m.eintrag("einstellungen", sprache::tr("Einstellungen …"));
    return m.fertig();
}

namespace {

// Turns one command into an action of `menue`, which owns it. The tick comes as a parameter
// because it is stored in the group's entry, not in the command.
QAction* aktionBauen(const Befehl& b, bool haken, QMenu* menue) {
    // The shortcut text is display only (the keys reach the editor through
    // the workspace); behind a tab the menu aligns it to the right. A check
    // mark hides it.
    QString text = b.titel;
    // "Drucken …" with the shortcut "Strg+P" becomes "Drucken …", a tab and "Strg+P".
    if (b.kuerzel && !haken)
        text += QLatin1Char('\t') + *b.kuerzel;
    auto* a = new QAction(text, menue);
    a->setObjectName(QStringLiteral("menue_") + b.id);
    a->setIcon(b.icon);
    a->setEnabled(b.aktiv);
    // Checkable only when ticked: a switch that is off looks like a plain command, and its mark
    // appears when the menu is built again with the state on.
    a->setCheckable(haken);
    a->setChecked(haken);
    if (b.hinweis) {
        a->setToolTip(*b.hinweis);
        a->setStatusTip(*b.hinweis);
    }
    // A greyed action gets no connection, so enabling it later on the QAction alone would do
    // nothing; the menu has to be rebuilt. The callback is copied into the slot and does not
    // depend on the Menue staying alive.
    if (b.aktiv)
        QObject::connect(a, &QAction::triggered, menue, [aktion = b.aktion] { aktion(); });
    menue->addAction(a);
    return a;
}

}  // namespace

// Needs `m` only during the call, as texts and callbacks are copied into the actions. The menu
// belongs to `parent`; with a null parent the caller has to delete it. Actions and submenus go
// with the menu.
QMenu* menueBauen(const Menue& m, const std::function<void()>& befehlSuchen, QWidget* parent) {
    auto* menue = new QMenu(parent);
    menue->setObjectName(QStringLiteral("hauptmenue"));
    menue->setToolTipsVisible(true);
    auto* suchen = new QAction(sprache::tr("Befehl suchen …"), menue);
    suchen->setObjectName(QStringLiteral("menue_befehl_suchen"));
    suchen->setText(sprache::tr("Befehl suchen …") + QLatin1Char('\t') + sprache::tr("Strg+K"));
    // The entry is shown even without a search callback; choosing it then does nothing. The
    // connection holds its own copy of the callback.
    QObject::connect(suchen, &QAction::triggered, menue, [befehlSuchen] {
        if (befehlSuchen)
            befehlSuchen();
    });
    menue->addAction(suchen);
    menue->addSeparator();
    for (const Gruppe& g : m.gruppen) {
        QMenu* unter = menue->addMenu(g.titel);
        unter->setObjectName(QStringLiteral("menue_gruppe_") + g.id);
        // The line in the upper menu is the submenu's own action, a separate object from the
        // submenu. Both get the name, so either can be found by it.
        unter->menuAction()->setObjectName(QStringLiteral("menue_gruppe_") + g.id);
        for (const Eintrag& e : g.eintraege) {
            // The index refers to the list in the same Menue, so groups and commands have to come
            // from one build. An entry without an index is a separator.
            if (e.befehl)
                aktionBauen(m.befehle[*e.befehl], e.haken, unter);
            else
                unter->addSeparator();
        }
    }
    // Without a settings command the separator is left out too, so the menu does not end in a
    // line. The command is shown without a tick.
    if (m.einstellungen) {
        menue->addSeparator();
        aktionBauen(m.befehle[*m.einstellungen], false, menue);
    }
    return menue;
}

}  // namespace velmor::hauptmenue
