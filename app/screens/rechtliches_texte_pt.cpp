// The maker's legal notice and privacy statement in Brazilian Portuguese,
// shown when the interface is in Portuguese; untranslated: they are the
// texts of that language themselves.

#include "screens/rechtliches_seite.h"

namespace velmor::rechtstexte {

// The labels here hold wording without the data: a lead-in such as "Telefone: " ends in its own
// colon and space and names no number, so a translation that drops the trailing space would run
// into whatever follows it. The maker's name is the exception. It is written out in the kammer and
// programm sentences, so a change of name has to be made there by hand.
const RechtsText& impressumPortugiesisch() {
    // Built on the first call and kept until the program ends; C++ guarantees that two threads
    // arriving together still build it once. The designated initialisers must follow the order in
    // which the struct declares its fields, or the code does not compile, while a field left out
    // compiles and simply keeps its default. The marker {lizenzen} must stay untranslated and
    // spelled exactly so, because it is a key in the text and not a Portuguese word.
    static const RechtsText text = impressumAus({
        .angabenTitel = QStringLiteral("Informações conforme o § 5 da DDG (Lei alemã de Serviços Digitais)"),
        .land = QStringLiteral("Alemanha"),
        .zweigniederlassung = QStringLiteral("Filial: "),
        .vertreter = QStringLiteral("Representada pelos diretores-gerentes: "),
        .kontaktTitel = QStringLiteral("Contato"),
        .telefon = QStringLiteral("Telefone: "),
        .mail = QStringLiteral("E-mail: "),
        .registerTitel = QStringLiteral("Registro comercial"),
        .eingetragen = QStringLiteral("Inscrita no registro comercial."),
        .registergericht = QStringLiteral("Tribunal de registro: "),
        .registernummer = QStringLiteral("Número de registro: "),
        .ustTitel = QStringLiteral("Número de identificação para o IVA"),
        .ustId = QStringLiteral("Número de identificação para o IVA conforme o § 27 a da Lei alemã do IVA: "),
        .kammerTitel = QStringLiteral("Câmaras e regulamentação profissional"),
        .kammer = QStringLiteral("A Velmor Software GmbH é membro desta câmara: "),
        .keineRegeln = QStringLiteral("Nenhuma regulamentação profissional especial se aplica às suas atividades."),
        .streitTitel = QStringLiteral("Resolução de litígios de consumo"),
        .streit = QStringLiteral("Não estamos dispostos nem obrigados a participar de procedimentos de resolução "
                                 "de litígios perante uma entidade de arbitragem de consumo."),
        .programm = QStringLiteral("O Velmor PDF é um programa da Velmor Software GmbH. Todos os direitos reservados."),
        .komponenten = QStringLiteral(
            "O programa contém componentes de código aberto, entre eles o PDFium sob a licença BSD, o Qt sob a "
            "LGPL 3, o OpenSSL sob a Licença Apache 2.0, o nlohmann/json e os padrões alemães de hifenização sob a "
            "licença MIT, e o zlib. Os textos das licenças estão em “{lizenzen}”, no canto superior direito desta "
            "página."),
    });
    // The reference points to the static object, so it stays valid after the return and a caller
    // may keep it without copying the text.
    return text;
}

// Unlike the legal notice, this text is written out whole. Its figures, such as at most one
// version check every 20 hours and server logs kept for at most seven days, are plain words that
// no constant feeds. Whoever changes what the program stores, sends or asks permission for must
// therefore change the matching section here too.
const RechtsText& datenschutzPortugiesisch() {
    // Each entry is a title followed by a braced list of paragraphs; a bullet is just a paragraph
    // whose text begins with "• ". The maker's address and the mail address are read while the
    // list is built, on the first call, and stay frozen in it afterwards. Neighbouring literals
    // are joined without a gap, so each piece of a sentence needs its own space at the break. The
    // section numbers are part of the titles and must be adjusted by hand when a section is added
    // or removed.
    static const RechtsText text = {
        {QStringLiteral("1. Controlador"),
         {QStringLiteral("O controlador, no sentido do Regulamento Geral sobre a Proteção de Dados (RGPD), é a ") +
              aufzaehlung({hersteller(), angaben().strasse, angaben().ort, QStringLiteral("Alemanha"),
                           zeile(QStringLiteral("telefone "), angaben().telefon),
                           QStringLiteral("e-mail ") + datenschutzMail()}) +
              QStringLiteral("."),
          QStringLiteral("Não nomeamos um encarregado de proteção de dados porque menos de vinte pessoas da nossa "
                         "empresa tratam dados pessoais regularmente e não realizamos nenhum tratamento que exija "
                         "essa nomeação.")}},
        {QStringLiteral("2. Tratamento no seu dispositivo"),
         {QStringLiteral("O Velmor PDF processa seus documentos, digitalizações, comentários, dados de formulários "
                         "e assinaturas somente no seu dispositivo. Não recebemos nenhum desses dados."),
          QStringLiteral("• Não há conta de usuário nem login."),
          QStringLiteral("• O programa não contém publicidade, serviços de análise ou estatística nem rastreamento, "
                         "e não envia relatórios de falhas.")}},
        {QStringLiteral("3. O que fica armazenado no seu dispositivo"),
         {QStringLiteral("O programa mantém um arquivo de configurações na sua pasta de usuário. Entre outras "
                         "coisas, ele guarda o nome do autor dos comentários, as cores e espessuras de traço "
                         "escolhidas, o idioma e a aparência, a lista de arquivos abertos recentemente, as abas da "
                         "última sessão e a hora da última verificação de atualizações."),
          QStringLiteral("A seu pedido, ele também armazena carimbos, assinaturas manuscritas, perfis de assinatura "
                         "e identidades digitais. Esses dados nunca saem do seu dispositivo; você pode removê-los a "
                         "qualquer momento no programa ou excluindo os arquivos.")}},
        {QStringLiteral("4. Aviso de novas versões"),
         {QStringLiteral("No máximo a cada 20 horas, e quando você procura atualizações nas configurações, o "
                         "programa baixa um pequeno arquivo de versão do nosso servidor. Por razões técnicas, seu "
                         "endereço IP é transmitido; a solicitação não leva nenhum outro parâmetro nem identificador. "
                         "Nosso servidor guarda o endereço IP em arquivos de log por no máximo sete dias para "
                         "repelir ataques (art. 6º, 1, f, do RGPD).")}},
        {QStringLiteral("5. Impressoras, scanners e reconhecimento de texto"),
         {QStringLiteral("O programa procura e usa impressoras e scanners somente na sua rede local. O "
                         "reconhecimento de texto é feito com o reconhecimento de texto instalado no seu "
                         "dispositivo; nenhuma página é enviada para isso.")}},
        {QStringLiteral("6. O que você mesmo envia"),
         {QStringLiteral("Algumas funções transmitem dados somente quando você as inicia expressamente:"),
          QStringLiteral("• Os links dos documentos só são abertos no navegador depois da sua confirmação."),
          QStringLiteral("• Para carimbos de tempo em assinaturas, só um valor de hash do documento é enviado ao "
                         "serviço de carimbo de tempo que você escolheu, nunca o próprio documento."),
          QStringLiteral("• Ao converter uma página da web, o programa baixa o endereço que você digitou."),
          QStringLiteral("• Imprimir, compartilhar por e-mail e abrir com outros programas passa o arquivo ao "
                         "dispositivo ou programa que você escolheu.")}},
        {QStringLiteral("7. Permissões no Android"),
         {QStringLiteral("A versão para Android pede somente as permissões de que uma função precisa: acesso aos "
                         "arquivos que você abre ou salva, o microfone para comentários de voz e a rede local para "
                         "impressoras e scanners. Você pode retirar qualquer permissão nas configurações do "
                         "sistema.")}},
        {QStringLiteral("8. Seus direitos"),
         {QStringLiteral("Na medida em que tratamos dados pessoais, você tem direito de acesso, retificação, "
                         "exclusão, limitação do tratamento, portabilidade dos dados e oposição, e o direito de "
                         "apresentar reclamação a uma autoridade de proteção de dados. Escreva para ") +
              datenschutzMail() + QStringLiteral(".")}},
        {QStringLiteral("9. Alterações desta declaração"),
         {QStringLiteral("Adaptamos esta declaração quando o programa ou a legislação mudam. Vale a versão que o "
                         "programa exibe.")}},
    };
    // Every call returns the same constant object, so asking for the text again costs nothing and
    // concatenates no strings a second time.
    return text;
}

}  // namespace velmor::rechtstexte
