// The interface font, Inter, as one variable font (every weight) per script, upright and
// italic. The files are part of the build, so the program serves them from its own embedded
// files: nothing is fetched from the network. Each face covers a range of characters, so the
// page loads only the scripts it shows; others fall back to the system fonts of the stack.
import "@fontsource-variable/inter/wght.css";
import "@fontsource-variable/inter/wght-italic.css";
