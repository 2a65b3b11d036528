// The help screen's rows as a person reads them (UTF-8), rows 1 to 23: shared by the tests
// that check it as plain text and in a terminal.
#pragma once

#include <string>
#include <vector>

namespace mottario::testing {

// The vector counts from 0 and the screen from 1, so row n is element n - 1: "SINTASSI:" is
// element 2 and row 3. Leading spaces are part of each row, while no row ends in a blank, the form
// in which ScreenUtf8Rows returns its rows. An accented letter takes two bytes but one column, so
// the size of row 6, with its one "è", is one more than its width; measure columns by clusters,
// not by size(). Being inline, the vector is one object shared by all sources that include it.
inline const std::vector<std::string> kHelpScreenRows = {
    "                        *** MOTTARIO *** v3.5",
    "            Edizione per terminali Linux, a cura degli autori di MOTTARIO",
    "SINTASSI:",
    "MOTTARIO [NomeFile] [/CTColTesto] [/CAColAutore] [/CSColSfondo] [/T] [/R] [/?]",
    "         [-s|-l] [-n N] [-c] [-f] [-m Modello [-i]] [--daily] [--help] [-V]",
    "   NomeFile è un file di frasi (.TXT, .MOT, .CMP) o di biscotti della fortuna,",
    "            o una cartella di tali file; N% prima di un nome: N% delle volte;",
    "   ColTesto è il colore del carattere del testo (tra 0 e 15);",
    "  ColAutore è il colore del carattere dell'autore (tra 0 e 15);",
    "  ColSfondo è il colore dello sfondo (tra 0 e 7);",
    "         /T effettua un TEST sul file passato;",
    "         /R esegue un RESET: azzera la tavola di utilizzo frasi;",
    "      /? -h Visualizza questa schermata di aiuto;",
    "      -s -l solo frasi brevi o lunghe, di al più o di più di N caratteri;",
    "       -n N il limite tra brevi e lunghe (160); -e parti uguali a ogni file;",
    " -m Modello scrive le frasi che contengono il Modello; -i ignora le maiuscole;",
    "         -c scrive anche il nome del file; -f elenca i file e le loro frasi;",
    "      -a -o con le cartelle anche, o solo, i biscotti offensivi (in off/);",
    "         -u scrive in UTF-8; -w aspetta dopo la frase; -- chiude le opzioni;",
    "    --daily la stessa frase tutto il giorno; --help -V le opzioni, la versione.",
    "   DEFAULT: Mottario MOTTARIO.MOT nei colori del terminale; con /CS: /CT15 /CA7",
    "Linee:  ^  continua la frase sopra,  ;  è una nota; autore tra () a fine frase.",
    "PPS: tutte le linee vuote saranno saltate.  Altro in: man mottario",
};

}  // namespace mottario::testing
