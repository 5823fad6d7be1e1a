<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>SwfFileInfo</name>
    <message>
        <source>Cannot read the movie file &quot;%1&quot;: %2</source>
        <translation>Impossible de lire le fichier d’animation « %1 » : %2</translation>
    </message>
    <message>
        <source>the decompressor could not start</source>
        <translation>la décompression n’a pas pu démarrer</translation>
    </message>
    <message>
        <source>the compressed data is not valid (%1)</source>
        <translation>les données compressées ne sont pas valides (%1)</translation>
    </message>
    <message>
        <source>out of memory while decompressing</source>
        <translation>mémoire insuffisante pendant la décompression</translation>
    </message>
</context>
<context>
    <name>TAboutFrm</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Tel. %1
Fax %2</source>
        <translation>Tél. %1
Fax %2</translation>
    </message>
    <message>
        <source>version </source>
        <translation>version </translation>
    </message>
</context>
<context>
    <name>TBigPicFrm</name>
    <message>
        <source>Copy picture</source>
        <translation>Copier l’image</translation>
    </message>
    <message>
        <source>Enlarged picture</source>
        <translation>Image agrandie</translation>
    </message>
    <message>
        <source>Click the picture or press Esc to close the viewer.</source>
        <translation>Cliquez sur l’image ou appuyez sur Échap pour fermer la visionneuse.</translation>
    </message>
</context>
<context>
    <name>TEWBQuestion</name>
    <message>
        <source>Enter the text for the question</source>
        <translation>Saisissez le texte de la question</translation>
    </message>
    <message>
        <source>Question </source>
        <translation>Question </translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Erreur de lecture</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Erreur d’écriture</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Impossible d’ouvrir le fichier « %1 ». %2</translation>
    </message>
</context>
<context>
    <name>TFlashPlayerControl</name>
    <message>
        <source>Play</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>En boucle</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Rembobiner</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Avancer</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Reculer</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Muet</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Imprimer…</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Tout afficher</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Basse</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Haute</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Kelvora Help</source>
        <translation>Aide de Kelvora</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Sommaire</translation>
    </message>
    <message>
        <source>Type in the keyword to find:</source>
        <translation>Tapez le mot-clé à rechercher :</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Cannot open the help file %1</source>
        <translation>Impossible d’ouvrir le fichier d’aide %1</translation>
    </message>
    <message>
        <source>Cannot unpack the help file %1</source>
        <translation>Impossible de décompresser le fichier d’aide %1</translation>
    </message>
</context>
<context>
    <name>TImage32</name>
    <message>
        <source>Cannot load picture %1: %2</source>
        <translation>Impossible de charger l’image %1 : %2</translation>
    </message>
</context>
<context>
    <name>TKVMainFrm</name>
    <message>
        <source>Information toolbar</source>
        <translation>Barre d’outils Informations</translation>
    </message>
    <message>
        <source>Animation toolbar</source>
        <translation>Barre d’outils Animation</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Barre de menus</translation>
    </message>
    <message>
        <source>Animation pane</source>
        <translation>Volet d’animation</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animation</translation>
    </message>
    <message>
        <source>No process chosen yet</source>
        <translation>Aucun procédé choisi pour l’instant</translation>
    </message>
    <message>
        <source>Information pane</source>
        <translation>Volet d’information</translation>
    </message>
    <message>
        <source>Information page</source>
        <translation>Page d’information</translation>
    </message>
    <message>
        <source>The page about the plastics processes; its links lead to the processes and enlarge their pictures.</source>
        <translation>La page sur les procédés de plasturgie ; ses liens mènent aux procédés et agrandissent leurs images.</translation>
    </message>
    <message>
        <source>Divider between the animation and the information</source>
        <translation>Séparateur entre l’animation et les informations</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Conseil</translation>
    </message>
    <message>
        <source>Software\Tarvex\Kelvora</source>
        <translation>Software\Tarvex\Kelvora</translation>
    </message>
    <message>
        <source>Playing the whole process</source>
        <translation>Lecture du procédé complet</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Arrêtée</translation>
    </message>
    <message>
        <source>Back at the start</source>
        <translation>Retour au début</translation>
    </message>
    <message>
        <source>Step %1: %2</source>
        <translation>Étape %1 : %2</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminée</translation>
    </message>
    <message>
        <source>Animation of %1</source>
        <translation>Animation : %1</translation>
    </message>
    <message>
        <source>Copy picture to clipboard</source>
        <translation>Copier l’image dans le presse-papiers</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Print information text</source>
        <translation>Imprimer le texte d’information</translation>
    </message>
    <message>
        <source>Print animation</source>
        <translation>Imprimer l’animation</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Édition</translation>
    </message>
    <message>
        <source>Copy animation</source>
        <translation>Copier l’animation</translation>
    </message>
    <message>
        <source>Copy text</source>
        <translation>Copier le texte</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Toolbars</source>
        <translation>Barres d’outils</translation>
    </message>
    <message>
        <source>Toolbars at top</source>
        <translation>Barres d’outils en haut</translation>
    </message>
    <message>
        <source>Toolbars at bottom</source>
        <translation>Barres d’outils en bas</translation>
    </message>
    <message>
        <source>Use large buttons</source>
        <translation>Grands boutons</translation>
    </message>
    <message>
        <source>Tests</source>
        <translation>Tests</translation>
    </message>
    <message>
        <source>All topics</source>
        <translation>Tous les thèmes</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apparence</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Sommaire</translation>
    </message>
    <message>
        <source>Search for help on</source>
        <translation>Rechercher de l’aide sur</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informations</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Index of topics</source>
        <translation>Index des thèmes</translation>
    </message>
    <message>
        <source>Foward</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Move forward</source>
        <translation>Page suivante</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Move back</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Copy selected text</source>
        <translation>Copier le texte sélectionné</translation>
    </message>
    <message>
        <source>Smallest</source>
        <translation>Très petite</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Petite</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Grande</translation>
    </message>
    <message>
        <source>Largest</source>
        <translation>Très grande</translation>
    </message>
    <message>
        <source>Font options</source>
        <translation>Taille du texte</translation>
    </message>
    <message>
        <source>Print text</source>
        <translation>Imprimer le texte</translation>
    </message>
    <message>
        <source>Print options</source>
        <translation>Options d’impression</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Run the whole animation</source>
        <translation>Lire toute l’animation</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Stop then animation</source>
        <translation>Arrêter l’animation</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Reset to the start</source>
        <translation>Revenir au début</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Show full screen animation</source>
        <translation>Afficher l’animation en plein écran</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>Étape %1</translation>
    </message>
    <message>
        <source>Close program?</source>
        <translation>Fermer le programme ?</translation>
    </message>
    <message>
        <source>No question can belong to this topic.</source>
        <translation>Aucune question ne peut appartenir à ce thème.</translation>
    </message>
    <message>
        <source>File of test questions not found.</source>
        <translation>Le fichier des questions de test est introuvable.</translation>
    </message>
    <message>
        <source>Cannot copy the picture %1: %2</source>
        <translation>Impossible de copier l’image %1 : %2</translation>
    </message>
</context>
<context>
    <name>TRegistry</name>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Type de données non valide pour « %1 »</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Impossible de lire les données de « %1 »</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Impossible d’écrire les données de « %1 »</translation>
    </message>
</context>
<context>
    <name>TTestFrm</name>
    <message>
        <source>Answers</source>
        <translation>Réponses</translation>
    </message>
    <message>
        <source>One cell per question. Arrow keys move between the cells; once the test is over, Enter asks a question marked wrong again.</source>
        <translation>Une case par question. Les flèches passent d’une case à l’autre ; une fois le test terminé, Entrée repose une question marquée fausse.</translation>
    </message>
    <message>
        <source>Question %1: right</source>
        <translation>Question %1 : juste</translation>
    </message>
    <message>
        <source>Question %1: wrong</source>
        <translation>Question %1 : fausse</translation>
    </message>
    <message>
        <source>Question %1: not answered</source>
        <translation>Question %1 : sans réponse</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimer</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>The question and its answers. Press A to E to choose an answer, or Tab to an answer and press Enter.</source>
        <translation>La question et ses réponses. Appuyez sur A à E pour choisir une réponse, ou allez à une réponse avec Tab et appuyez sur Entrée.</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>All answers correct</source>
        <translation>Toutes les réponses sont justes</translation>
    </message>
    <message>
        <source>Some answers are wrong.</source>
        <translation>Certaines réponses sont fausses.</translation>
    </message>
    <message>
        <source>To try the question again, click on the questions marked with X.</source>
        <translation>Pour réessayer une question, cliquez sur les questions marquées d’un X.</translation>
    </message>
    <message>
        <source>No questions found</source>
        <translation>Aucune question trouvée</translation>
    </message>
    <message>
        <source>This is not a valid question file.</source>
        <translation>Ce n’est pas un fichier de questions valide.</translation>
    </message>
    <message>
        <source>Answer %1: %2</source>
        <translation>Réponse %1 : %2</translation>
    </message>
</context>
<context>
    <name>kv::Dialogs</name>
    <message>
        <source>Confirm</source>
        <translation>Confirmer</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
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
        <translation>extrusion</translation>
    </message>
    <message>
        <source>injection moulding</source>
        <translation>moulage par injection</translation>
    </message>
    <message>
        <source>Feed plastic granules into the machine</source>
        <translation>Verser les granulés de plastique dans la machine</translation>
    </message>
    <message>
        <source>Draw back the piston</source>
        <translation>Reculer le piston</translation>
    </message>
    <message>
        <source>Move the piston forward to fill the mould</source>
        <translation>Avancer le piston pour remplir le moule</translation>
    </message>
    <message>
        <source>Cool the plastic in the mould</source>
        <translation>Refroidir le plastique dans le moule</translation>
    </message>
    <message>
        <source>Open the mould</source>
        <translation>Ouvrir le moule</translation>
    </message>
    <message>
        <source>blow moulding</source>
        <translation>extrusion-soufflage</translation>
    </message>
    <message>
        <source>Extrude the parison</source>
        <translation>Extruder la paraison</translation>
    </message>
    <message>
        <source>Close the mould</source>
        <translation>Fermer le moule</translation>
    </message>
    <message>
        <source>Inflate the parison</source>
        <translation>Gonfler la paraison</translation>
    </message>
    <message>
        <source>vacuum forming</source>
        <translation>thermoformage</translation>
    </message>
    <message>
        <source>Heat the thermoplastic sheet</source>
        <translation>Chauffer la feuille thermoplastique</translation>
    </message>
    <message>
        <source>Blow air into the mould</source>
        <translation>Souffler de l’air dans le moule</translation>
    </message>
    <message>
        <source>Raise the platen</source>
        <translation>Monter le plateau</translation>
    </message>
    <message>
        <source>Mould the plastic sheet</source>
        <translation>Mouler la feuille de plastique</translation>
    </message>
    <message>
        <source>Lower the platen</source>
        <translation>Descendre le plateau</translation>
    </message>
    <message>
        <source>compression moulding</source>
        <translation>moulage par compression</translation>
    </message>
    <message>
        <source>Place the preform in the press</source>
        <translation>Placer la préforme dans la presse</translation>
    </message>
    <message>
        <source>Heat the mould</source>
        <translation>Chauffer le moule</translation>
    </message>
    <message>
        <source>calendering</source>
        <translation>calandrage</translation>
    </message>
    <message>
        <source>rotational moulding</source>
        <translation>rotomoulage</translation>
    </message>
    <message>
        <source>Add plastic power to the mould</source>
        <translation>Verser la poudre de plastique dans le moule</translation>
    </message>
    <message>
        <source>Heat and rotate the mould</source>
        <translation>Chauffer et faire tourner le moule</translation>
    </message>
    <message>
        <source>line bending</source>
        <translation>pliage</translation>
    </message>
    <message>
        <source>Draw bending line on the plastic sheet</source>
        <translation>Tracer la ligne de pliage sur la feuille de plastique</translation>
    </message>
    <message>
        <source>Heat the sheet</source>
        <translation>Chauffer la feuille</translation>
    </message>
    <message>
        <source>Bend the sheet</source>
        <translation>Plier la feuille</translation>
    </message>
</context>
<context>
    <name>kv::RegFileStore</name>
    <message>
        <source>cannot create the folder %1</source>
        <translation>impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>the disk took no more data</source>
        <translation>le disque n’accepte plus de données</translation>
    </message>
    <message>
        <source>the settings file %1 is damaged</source>
        <translation>le fichier de réglages %1 est endommagé</translation>
    </message>
</context>
</TS>
