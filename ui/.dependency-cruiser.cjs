// Which way imports run in the interface (`npm run lint:imports`):
// shell -> feature folders -> page-render and kit -> settings -> model; bridge is a leaf.
// kit holds the shared views (modal frame, context menu, tooltips) that features and the
// shell both use. A feature folder reaches another feature only through its stores.
const FEATURES = '(editor|project|asset-library|export|preview)';
// The document store with its state, and any *Store module, at the top of a feature or one folder down.
const STORES = [
  `^src/${FEATURES}/(store|documentState|[a-z][A-Za-z]*Store)\\.ts$`,
  `^src/${FEATURES}/[a-z-]+/[a-z][A-Za-z]*Store\\.ts$`,
];
const TESTS = '\\.test\\.tsx?$';
const ABOVE_FEATURES = '^src/(shell/|styles/|[^/]+$)';

/** A folder that may import only itself and the folders listed. */
const onlyImports = (name, folder, allowed) => ({
  name,
  severity: 'error',
  from: { path: `^src/${folder}/` },
  to: { path: '^src/', pathNot: `^src/(${[folder, ...allowed].join('|')})/` },
});

module.exports = {
  forbidden: [
    onlyImports('model-is-the-ground-floor', 'model', []),
    onlyImports('settings-import-only-model', 'settings', ['model']),
    onlyImports('bridge-is-a-leaf', 'bridge', []),
    onlyImports('page-render-sits-below-the-features', 'page-render', ['model', 'settings', 'bridge']),
    onlyImports('kit-sits-below-the-features', 'kit', ['model', 'settings']),
    onlyImports('styles-are-a-leaf', 'styles', []),
    {
      name: 'features-sit-below-the-shell',
      severity: 'error',
      from: { path: `^src/${FEATURES}/`, pathNot: TESTS },
      to: { path: ABOVE_FEATURES },
    },
    {
      // A view's test may put the page's texts in a known language.
      name: 'feature-tests-sit-below-the-shell',
      severity: 'error',
      from: { path: `^src/${FEATURES}/.*${TESTS}` },
      to: { path: ABOVE_FEATURES, pathNot: '^src/shell/texts/' },
    },
    {
      name: 'features-share-only-their-stores',
      severity: 'error',
      from: { path: `^src/${FEATURES}/` },
      to: { path: `^src/${FEATURES}/`, pathNot: ['^src/$1/', ...STORES] },
    },
    {
      name: 'nothing-imports-the-entry',
      severity: 'error',
      from: { path: '^src/.+/' },
      to: { path: '^src/[^/]+$' },
    },
    {
      name: 'test-helpers-only-in-tests',
      severity: 'error',
      from: { pathNot: [TESTS, '/testing/'] },
      to: { path: '/testing/' },
    },
    {
      // An import the check cannot follow would escape every rule above.
      name: 'imports-resolve',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
  },
};
