<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>SwfFileInfo</name>
    <message>
        <source>Cannot read the movie file &quot;%1&quot;: %2</source>
        <translation>Die Filmdatei „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the decompressor could not start</source>
        <translation>das Entpacken konnte nicht beginnen</translation>
    </message>
    <message>
        <source>the compressed data is not valid (%1)</source>
        <translation>die gepackten Daten sind ungültig (%1)</translation>
    </message>
    <message>
        <source>out of memory while decompressing</source>
        <translation>zu wenig Speicher beim Entpacken</translation>
    </message>
</context>
<context>
    <name>TAboutFrm</name>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Tel. %1
Fax %2</source>
        <translation>Tel. %1
Fax %2</translation>
    </message>
    <message>
        <source>version </source>
        <translation>Version </translation>
    </message>
</context>
<context>
    <name>TBigPicFrm</name>
    <message>
        <source>Copy picture</source>
        <translation>Bild kopieren</translation>
    </message>
    <message>
        <source>Enlarged picture</source>
        <translation>Vergrößertes Bild</translation>
    </message>
    <message>
        <source>Click the picture or press Esc to close the viewer.</source>
        <translation>Klicken Sie auf das Bild oder drücken Sie Esc, um die Ansicht zu schließen.</translation>
    </message>
</context>
<context>
    <name>TEWBQuestion</name>
    <message>
        <source>Enter the text for the question</source>
        <translation>Geben Sie den Text der Frage ein</translation>
    </message>
    <message>
        <source>Question </source>
        <translation>Frage </translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Schreibfehler</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
</context>
<context>
    <name>TFlashPlayerControl</name>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Zurückspulen</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken …</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Alles zeigen</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Kelvora Help</source>
        <translation>Kelvora-Hilfe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Type in the keyword to find:</source>
        <translation>Geben Sie das gesuchte Stichwort ein:</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Cannot open the help file %1</source>
        <translation>Die Hilfedatei %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot unpack the help file %1</source>
        <translation>Die Hilfedatei %1 kann nicht entpackt werden</translation>
    </message>
</context>
<context>
    <name>TImage32</name>
    <message>
        <source>Cannot load picture %1: %2</source>
        <translation>Das Bild %1 kann nicht geladen werden: %2</translation>
    </message>
</context>
<context>
    <name>TKVMainFrm</name>
    <message>
        <source>Information toolbar</source>
        <translation>Werkzeugleiste Informationen</translation>
    </message>
    <message>
        <source>Animation toolbar</source>
        <translation>Werkzeugleiste Animation</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Menüleiste</translation>
    </message>
    <message>
        <source>Animation pane</source>
        <translation>Animationsbereich</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animation</translation>
    </message>
    <message>
        <source>No process chosen yet</source>
        <translation>Noch kein Verfahren gewählt</translation>
    </message>
    <message>
        <source>Information pane</source>
        <translation>Informationsbereich</translation>
    </message>
    <message>
        <source>Information page</source>
        <translation>Informationsseite</translation>
    </message>
    <message>
        <source>The page about the plastics processes; its links lead to the processes and enlarge their pictures.</source>
        <translation>Die Seite über die Kunststoffverfahren; ihre Links führen zu den Verfahren und vergrößern ihre Bilder.</translation>
    </message>
    <message>
        <source>Divider between the animation and the information</source>
        <translation>Trennlinie zwischen Animation und Informationen</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Software\Tarvex\Kelvora</source>
        <translation>Software\Tarvex\Kelvora</translation>
    </message>
    <message>
        <source>Playing the whole process</source>
        <translation>Das ganze Verfahren läuft</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Back at the start</source>
        <translation>Wieder am Anfang</translation>
    </message>
    <message>
        <source>Step %1: %2</source>
        <translation>Schritt %1: %2</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Beendet</translation>
    </message>
    <message>
        <source>Animation of %1</source>
        <translation>Animation: %1</translation>
    </message>
    <message>
        <source>Copy picture to clipboard</source>
        <translation>Bild in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Print information text</source>
        <translation>Informationstext drucken</translation>
    </message>
    <message>
        <source>Print animation</source>
        <translation>Animation drucken</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Copy animation</source>
        <translation>Animation kopieren</translation>
    </message>
    <message>
        <source>Copy text</source>
        <translation>Text kopieren</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Toolbars</source>
        <translation>Werkzeugleisten</translation>
    </message>
    <message>
        <source>Toolbars at top</source>
        <translation>Werkzeugleisten oben</translation>
    </message>
    <message>
        <source>Toolbars at bottom</source>
        <translation>Werkzeugleisten unten</translation>
    </message>
    <message>
        <source>Use large buttons</source>
        <translation>Große Schaltflächen</translation>
    </message>
    <message>
        <source>Tests</source>
        <translation>Tests</translation>
    </message>
    <message>
        <source>All topics</source>
        <translation>Alle Themen</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Search for help on</source>
        <translation>Hilfe suchen zu</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Index of topics</source>
        <translation>Themenübersicht</translation>
    </message>
    <message>
        <source>Foward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Move forward</source>
        <translation>Eine Seite vor</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Move back</source>
        <translation>Eine Seite zurück</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copy selected text</source>
        <translation>Ausgewählten Text kopieren</translation>
    </message>
    <message>
        <source>Smallest</source>
        <translation>Am kleinsten</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Klein</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Groß</translation>
    </message>
    <message>
        <source>Largest</source>
        <translation>Am größten</translation>
    </message>
    <message>
        <source>Font options</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Print text</source>
        <translation>Text drucken</translation>
    </message>
    <message>
        <source>Print options</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Run the whole animation</source>
        <translation>Die ganze Animation abspielen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop then animation</source>
        <translation>Die Animation anhalten</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset to the start</source>
        <translation>Zum Anfang zurück</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Show full screen animation</source>
        <translation>Animation im Vollbild zeigen</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>Schritt %1</translation>
    </message>
    <message>
        <source>Close program?</source>
        <translation>Programm beenden?</translation>
    </message>
    <message>
        <source>No question can belong to this topic.</source>
        <translation>Zu diesem Thema kann keine Frage gehören.</translation>
    </message>
    <message>
        <source>File of test questions not found.</source>
        <translation>Die Datei mit den Testfragen wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Cannot copy the picture %1: %2</source>
        <translation>Das Bild %1 kann nicht kopiert werden: %2</translation>
    </message>
</context>
<context>
    <name>TRegistry</name>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Ungültiger Datentyp für „%1“</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Die Daten für „%1“ konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Die Daten für „%1“ konnten nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>TTestFrm</name>
    <message>
        <source>Answers</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>One cell per question. Arrow keys move between the cells; once the test is over, Enter asks a question marked wrong again.</source>
        <translation>Ein Feld je Frage. Die Pfeiltasten wechseln zwischen den Feldern; nach dem Test stellt die Eingabetaste eine falsch beantwortete Frage noch einmal.</translation>
    </message>
    <message>
        <source>Question %1: right</source>
        <translation>Frage %1: richtig</translation>
    </message>
    <message>
        <source>Question %1: wrong</source>
        <translation>Frage %1: falsch</translation>
    </message>
    <message>
        <source>Question %1: not answered</source>
        <translation>Frage %1: nicht beantwortet</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>The question and its answers. Press A to E to choose an answer, or Tab to an answer and press Enter.</source>
        <translation>Die Frage und ihre Antworten. Wählen Sie eine Antwort mit den Tasten A bis E oder gehen Sie mit der Tabulatortaste zu einer Antwort und drücken Sie die Eingabetaste.</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>All answers correct</source>
        <translation>Alle Antworten richtig</translation>
    </message>
    <message>
        <source>Some answers are wrong.</source>
        <translation>Einige Antworten sind falsch.</translation>
    </message>
    <message>
        <source>To try the question again, click on the questions marked with X.</source>
        <translation>Um eine Frage noch einmal zu versuchen, klicken Sie auf die mit X markierten Fragen.</translation>
    </message>
    <message>
        <source>No questions found</source>
        <translation>Keine Fragen gefunden</translation>
    </message>
    <message>
        <source>This is not a valid question file.</source>
        <translation>Dies ist keine gültige Fragendatei.</translation>
    </message>
    <message>
        <source>Answer %1: %2</source>
        <translation>Antwort %1: %2</translation>
    </message>
</context>
<context>
    <name>kv::Dialogs</name>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>kv::ProcessCatalogue</name>
    <message>
        <source>extrusion</source>
        <translation>Extrusion</translation>
    </message>
    <message>
        <source>injection moulding</source>
        <translation>Spritzgießen</translation>
    </message>
    <message>
        <source>Feed plastic granules into the machine</source>
        <translation>Kunststoffgranulat in die Maschine füllen</translation>
    </message>
    <message>
        <source>Draw back the piston</source>
        <translation>Den Kolben zurückziehen</translation>
    </message>
    <message>
        <source>Move the piston forward to fill the mould</source>
        <translation>Den Kolben vorschieben und die Form füllen</translation>
    </message>
    <message>
        <source>Cool the plastic in the mould</source>
        <translation>Den Kunststoff in der Form abkühlen</translation>
    </message>
    <message>
        <source>Open the mould</source>
        <translation>Die Form öffnen</translation>
    </message>
    <message>
        <source>blow moulding</source>
        <translation>Blasformen</translation>
    </message>
    <message>
        <source>Extrude the parison</source>
        <translation>Den Vorformling extrudieren</translation>
    </message>
    <message>
        <source>Close the mould</source>
        <translation>Die Form schließen</translation>
    </message>
    <message>
        <source>Inflate the parison</source>
        <translation>Den Vorformling aufblasen</translation>
    </message>
    <message>
        <source>vacuum forming</source>
        <translation>Tiefziehen</translation>
    </message>
    <message>
        <source>Heat the thermoplastic sheet</source>
        <translation>Die Thermoplastplatte erwärmen</translation>
    </message>
    <message>
        <source>Blow air into the mould</source>
        <translation>Luft in die Form blasen</translation>
    </message>
    <message>
        <source>Raise the platen</source>
        <translation>Den Tisch anheben</translation>
    </message>
    <message>
        <source>Mould the plastic sheet</source>
        <translation>Die Kunststoffplatte formen</translation>
    </message>
    <message>
        <source>Lower the platen</source>
        <translation>Den Tisch absenken</translation>
    </message>
    <message>
        <source>compression moulding</source>
        <translation>Formpressen</translation>
    </message>
    <message>
        <source>Place the preform in the press</source>
        <translation>Den Vorformling in die Presse legen</translation>
    </message>
    <message>
        <source>Heat the mould</source>
        <translation>Die Form erhitzen</translation>
    </message>
    <message>
        <source>calendering</source>
        <translation>Kalandrieren</translation>
    </message>
    <message>
        <source>rotational moulding</source>
        <translation>Rotationsformen</translation>
    </message>
    <message>
        <source>Add plastic power to the mould</source>
        <translation>Kunststoffpulver in die Form geben</translation>
    </message>
    <message>
        <source>Heat and rotate the mould</source>
        <translation>Die Form erhitzen und drehen</translation>
    </message>
    <message>
        <source>line bending</source>
        <translation>Abkanten</translation>
    </message>
    <message>
        <source>Draw bending line on the plastic sheet</source>
        <translation>Die Biegelinie auf der Kunststoffplatte anzeichnen</translation>
    </message>
    <message>
        <source>Heat the sheet</source>
        <translation>Die Platte erwärmen</translation>
    </message>
    <message>
        <source>Bend the sheet</source>
        <translation>Die Platte biegen</translation>
    </message>
</context>
<context>
    <name>kv::RegFileStore</name>
    <message>
        <source>cannot create the folder %1</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>the disk took no more data</source>
        <translation>auf dem Datenträger ist kein Platz mehr</translation>
    </message>
    <message>
        <source>the settings file %1 is damaged</source>
        <translation>die Einstellungsdatei %1 ist beschädigt</translation>
    </message>
</context>
</TS>
