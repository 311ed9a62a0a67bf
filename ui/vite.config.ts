import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The interface's large module (app/mount.tsx and what it imports) is loaded by a dynamic
// import, so by default its download starts only once the small entry module runs. Hinting it
// (and its styles) in the page's head starts the download while the page itself is parsed.
function preloadInterface(): Plugin {
  return {
    name: "orvane-preload-interface",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        // The chunk holding app/mount.tsx. Not found by its facade: once later dynamic chunks
        // (the note editor) import from it, Rollup leaves its facadeModuleId empty.
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) =>
            output.type === "chunk" &&
            output.isDynamicEntry &&
            output.moduleIds.some((id) => id.endsWith("/app/mount.tsx")),
        );
        if (chunk === undefined || chunk.type !== "chunk") return [];
        const styles = [...(chunk.viteMetadata?.importedCss ?? [])];
        return [
          {
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `./${chunk.fileName}` },
            injectTo: "head",
          },
          ...styles.map((href) => ({
            tag: "link",
            attrs: { rel: "preload", as: "style", href: `./${href}` },
            injectTo: "head" as const,
          })),
        ];
      },
    },
  };
}

// The desktop window serves the files from a custom scheme, so every address in the built
// page must be relative.
export default defineConfig({
  base: "./",
  plugins: [react(), preloadInterface()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 1200,
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
  },
});
