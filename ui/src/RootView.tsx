import { useEffect, useState } from 'react';
import { invoke } from './bridge';

interface AppInfo {
  name: string;
  version: string;
  os: string;
  arch: string;
}

// Minimal root until the full shell lands: product name, version and whether the core answered.
export function RootView() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [coreError, setCoreError] = useState<string | null>(null);

  useEffect(() => {
    invoke<AppInfo>('get_app_info')
      .then(setInfo)
      .catch((err: unknown) => setCoreError(String(err)));
  }, []);

  return (
    <main className="flex h-full items-center justify-center bg-neutral-900 text-neutral-100" data-testid="root-view">
      <div className="text-center">
        <h1 className="text-3xl font-semibold" data-testid="product-name">
          {info?.name ?? 'Brindlex'}
        </h1>
        <p className="mt-2 text-sm text-neutral-400" data-testid="product-version">
          {info ? `${info.version} · ${info.os} · ${info.arch}` : ''}
        </p>
        <p className="mt-2 text-xs text-neutral-500" data-testid="core-status">
          {coreError ?? (info ? 'core connected' : '')}
        </p>
      </div>
    </main>
  );
}
