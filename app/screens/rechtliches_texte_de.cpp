// The maker's legal notice and privacy statement in German, the language
// they are written in; untranslated: Portuguese has its own texts, every
// other interface language shows the English ones.

#include "screens/rechtliches_seite.h"

namespace velmor::rechtstexte {

// Supplies only the words; which lines appear, and in what order, is decided in impressumAus(), so
// a new line needs a field in ImpressumWorte and a wording in every language. A field forgotten
// here would still compile and stay empty. The licence placeholder stands inside German quotation
// marks and is replaced without them, so they remain around the button's text. The sentence also
// says where on the page the button is, so moving the button means rewording it.
const RechtsText& impressumDeutsch() {
    // The maker's data are merged in once, while this static is being initialised. If only the
    // register court were known, the section "Registereintrag" would hold two lines, the sentence
    // from `eingetragen` and the one starting "Registergericht: "; the number's line would be
    // dropped. With neither known the whole section is missing. The labels end in a space because
    // the value follows directly.
    static const RechtsText text = impressumAus({
        .angabenTitel = QStringLiteral("Angaben gemäß § 5 DDG"),
        .land = QStringLiteral("Deutschland"),
        .zweigniederlassung = QStringLiteral("Zweigniederlassung: "),
        .vertreter = QStringLiteral("Vertreten durch die Geschäftsführer: "),
        .kontaktTitel = QStringLiteral("Kontakt"),
        .telefon = QStringLiteral("Telefon: "),
        .mail = QStringLiteral("E-Mail: "),
        .registerTitel = QStringLiteral("Registereintrag"),
        .eingetragen = QStringLiteral("Eintragung im Handelsregister."),
        .registergericht = QStringLiteral("Registergericht: "),
        .registernummer = QStringLiteral("Registernummer: "),
        .ustTitel = QStringLiteral("Umsatzsteuer-Identifikationsnummer"),
        .ustId = QStringLiteral("Umsatzsteuer-Identifikationsnummer gemäß § 27 a Umsatzsteuergesetz: "),
        .kammerTitel = QStringLiteral("Kammern und berufsrechtliche Regelungen"),
        .kammer = QStringLiteral("Die Velmor Software GmbH ist Mitglied dieser Kammer: "),
        .keineRegeln = QStringLiteral("Für ihre Tätigkeit gelten keine besonderen berufsrechtlichen Regelungen."),
        .streitTitel = QStringLiteral("Verbraucherstreitbeilegung"),
        .streit = QStringLiteral("Wir sind nicht bereit und nicht verpflichtet, an Streitbeilegungsverfahren vor "
                                 "einer Verbraucherschlichtungsstelle teilzunehmen."),
        .programm = QStringLiteral("Velmor PDF ist ein Programm der Velmor Software GmbH. Alle Rechte vorbehalten."),
        .komponenten = QStringLiteral(
            "Das Programm enthält Open-Source-Komponenten, darunter PDFium unter der BSD-Lizenz, Qt unter der "
            "LGPL 3, OpenSSL unter der Apache-Lizenz 2.0, nlohmann/json und die deutschen Trennmuster unter der "
            "MIT-Lizenz sowie zlib. Ihre Lizenztexte stehen unter „{lizenzen}“ oben rechts auf dieser Seite."),
    });
    // The same object on every call, so callers may keep the reference; a change of the interface
    // language selects another text and leaves this one as it is.
    return text;
}

// Reached through datenschutz() for the code "de" alone. It has the same nine sections as the
// English statement, with the same number of paragraphs in each, so a change of content has to be
// made in both. The section numbers are typed into the titles: a section inserted in the middle
// means renumbering those after it. The paragraphs are used as they stand, with no step that
// removes empty ones, so an optional value must not form a paragraph by itself.
const RechtsText& datenschutzDeutsch() {
    // The controller's sentence is put together from a fixed opening, the joined list and a full
    // stop. The opening ends in the article "die ", so the maker's name has to stay the first part
    // of the list. Unlike the English list this one has no country: of its five parts, street,
    // town and telephone fall away while unknown, which leaves the name and the e-mail address
    // with one comma between them. The telephone goes through zeile(), so that its label
    // disappears with the number.
    static const RechtsText text = {
        {QStringLiteral("1. Verantwortlicher"),
         {QStringLiteral("Verantwortlich für die Verarbeitung im Sinne der Datenschutz-Grundverordnung (DSGVO) ist "
                         "die ") +
              aufzaehlung({hersteller(), angaben().strasse, angaben().ort,
                           zeile(QStringLiteral("Telefon "), angaben().telefon),
                           QStringLiteral("E-Mail ") + datenschutzMail()}) +
              QStringLiteral("."),
          QStringLiteral("Einen Datenschutzbeauftragten haben wir nicht benannt, weil bei uns weniger als zwanzig "
                         "Personen ständig mit der Verarbeitung personenbezogener Daten beschäftigt sind und wir "
                         "keine Verarbeitung vornehmen, die eine Benennung erfordert.")}},
        {QStringLiteral("2. Verarbeitung auf Ihrem Gerät"),
         {QStringLiteral("Velmor PDF verarbeitet Ihre Dokumente, Scans, Kommentare, Formulardaten und Signaturen "
                         "ausschließlich auf Ihrem Gerät. Wir erhalten keine dieser Daten."),
          QStringLiteral("• Es gibt kein Benutzerkonto und keine Anmeldung."),
          QStringLiteral("• Das Programm enthält keine Werbung, keine Analyse- oder Statistikdienste, kein "
                         "Tracking und sendet keine Absturzberichte.")}},
        {QStringLiteral("3. Was auf Ihrem Gerät gespeichert wird"),
         {QStringLiteral("In Ihrem Benutzerordner legt das Programm eine Einstellungsdatei an. Sie enthält unter "
                         "anderem den Autorennamen für Kommentare, die gewählten Farben und Strichstärken, Sprache "
                         "und Darstellung, die Liste der zuletzt geöffneten Dateien, die Tabs der letzten Sitzung "
                         "und den Zeitpunkt der letzten Update-Prüfung."),
          QStringLiteral("Daneben speichert es auf Wunsch Stempel, handschriftliche Unterschriften, "
                         "Signaturprofile und digitale IDs. Diese Daten verlassen Ihr Gerät nicht; Sie können sie "
                         "jederzeit im Programm oder durch Löschen der Dateien entfernen.")}},
        {QStringLiteral("4. Hinweis auf neue Versionen"),
         {QStringLiteral("Höchstens alle 20 Stunden und wenn Sie in den Einstellungen nach Updates suchen, ruft das "
                         "Programm eine kleine Versionsdatei von unserem Server ab. Dabei wird technisch bedingt "
                         "Ihre IP-Adresse übertragen; die Anfrage enthält keine weiteren Parameter und keine "
                         "Kennung. Unser Server speichert die IP-Adresse höchstens sieben Tage in Protokolldateien, "
                         "um Angriffe abwehren zu können (Art. 6 Abs. 1 lit. f DSGVO).")}},
        {QStringLiteral("5. Drucker, Scanner und Texterkennung"),
         {QStringLiteral("Drucker und Scanner sucht und verwendet das Programm nur in Ihrem lokalen Netz. Die "
                         "Texterkennung läuft mit der auf Ihrem Gerät installierten Texterkennung; die Seiten "
                         "werden dafür nicht übertragen.")}},
        {QStringLiteral("6. Was Sie selbst versenden"),
         {QStringLiteral("Einige Funktionen übertragen Daten nur, wenn Sie sie ausdrücklich auslösen:"),
          QStringLiteral("• Links in Dokumenten öffnet das Programm erst nach Ihrer Bestätigung im Browser."),
          QStringLiteral("• Für Zeitstempel bei Signaturen wird nur ein Hashwert des Dokuments an den von Ihnen "
                         "gewählten Zeitstempeldienst gesendet, nie das Dokument selbst."),
          QStringLiteral("• Beim Umwandeln einer Webseite ruft das Programm die von Ihnen eingegebene Adresse ab."),
          QStringLiteral("• Drucken, Teilen per E-Mail und das Öffnen mit anderen Programmen geben die Datei an "
                         "das von Ihnen gewählte Gerät oder Programm weiter.")}},
        {QStringLiteral("7. Berechtigungen unter Android"),
         {QStringLiteral("Die Android-Fassung fragt nur nach den Berechtigungen, die eine Funktion braucht: Zugriff "
                         "auf die Dateien, die Sie öffnen oder speichern, das Mikrofon für Sprachkommentare und das "
                         "lokale Netz für Drucker und Scanner. Sie können jede Berechtigung in den "
                         "Systemeinstellungen wieder entziehen.")}},
        {QStringLiteral("8. Ihre Rechte"),
         {QStringLiteral("Soweit wir personenbezogene Daten verarbeiten, haben Sie das Recht auf Auskunft, "
                         "Berichtigung, Löschung, Einschränkung der Verarbeitung, Datenübertragbarkeit und "
                         "Widerspruch sowie das Recht, sich bei einer Datenschutz-Aufsichtsbehörde zu "
                         "beschweren. Schreiben Sie uns dazu an ") + datenschutzMail() + QStringLiteral(".")}},
        {QStringLiteral("9. Änderungen dieser Erklärung"),
         {QStringLiteral("Wir passen diese Erklärung an, wenn sich das Programm oder die Rechtslage ändert. Es gilt "
                         "die Fassung, die das Programm anzeigt.")}},
    };
    // Built once, on the first call, with the addresses and data of that moment; the page makes
    // fresh markup from it at each update, and replacing the licence placeholder there works on
    // copies, so this text is never altered.
    return text;
}

}  // namespace velmor::rechtstexte
