// The help screen's rows as a person reads them (UTF-8), rows 1 to 24: shared by the tests
// that check it as plain text and in a terminal.
#pragma once

#include <string>
#include <vector>

namespace mottario::testing {

// Index 0 is row 1, so row n is element n - 1. Leading spaces belong to the layout and are
// compared too, while trailing blanks are left out, as they are when a console row is read as
// text. Accented letters take two bytes here, so size() can exceed the number of columns: the row
// that begins with "NomeFile è" has one byte more than it has characters. A console holds one byte
// per cell, so its rows must be converted before they are compared with these.
inline const std::vector<std::string> kHelpScreenRows = {
    "                        *** MOTTARIO *** v3.5",
    "            Edizione per terminali Linux, a cura degli autori di MOTTARIO",
    "SINTASSI:",
    "MOTTARIO [NomeFile] [/CTColTesto] [/CAColAutore] [/CSColSfondo] [/T] [/R] [/?]",
    "   NomeFile è il nome del file (testo) da cui leggere le frasi di cui una sola",
    "            (casualmente)  sarà stampata;  può  essere  o un file di testo con",
    "            estensione .TXT o .MOT o un file semicompresso (.CMP).",
    "   ColTesto è il colore del carattere del testo (tra 0 e 15);",
    "  ColAutore è il colore del carattere dell'autore (tra 0 e 15);",
    "  ColSfondo è il colore dello sfondo (tra 0 e 7);",
    "         /T effettua un TEST sul file passato;",
    "         /R esegue un RESET: azzera la tavola di utilizzo frasi;",
    "         /? Visualizza questa schermata di aiuto.",
    "   DEFAULT: Mottario MOTTARIO.MOT /CT15 /CA7 /CS0",
    "NOTA SUL FILE DI TESTO: il file  passato in \"NomeFile\" deve avere estensione",
    "\".MOT\" ma si tratta sempre di un file di testo (TXT) in formato ASCII.",
    "Il file serve per contenere tutte le possibili frasi, ognuna delle quali può",
    "essere composta da una o più linee consecutive (ognuna di max. 80 caratteri).",
    "All'inizio di ogni linea può essere messo uno dei seguenti caratteri speciali:",
    " -  ^  = la linea sarà vista come una continuazione della frase contenuta",
    "         nelle linee precedenti (serve per scrivere una frase su più linee);",
    " -  ;  = la linea sarà vista come una nota e perciò trascurata.",
    " PS: in ogni frase l'autore deve essere tra parentesi tonde e a fine frase.",
    "PPS: tutte le linee vuote saranno saltate.",
};

}  // namespace mottario::testing
