export { invoke, isCoreAvailable, CORE_ABSENT_ERROR } from './invoke';
