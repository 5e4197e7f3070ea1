import { harnessConfig } from '../lib/viteConfig';

export default harnessConfig(__dirname);
