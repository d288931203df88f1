// The pages' tables: a row of column heads over the rows given.
import type { ComponentChildren } from 'preact';

export interface PageTableProps {
  columns: readonly string[];
  children: ComponentChildren;
}

export function PageTable({ columns, children }: PageTableProps) {
  return (
    <table class="page-table">
      <thead>
        <tr>
          {columns.map((column) => (
            <th key={column}>{column}</th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}
