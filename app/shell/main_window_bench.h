// The benchmark window's openers and its host in the main window.
#pragma once

class MainWindow;

// Installs the main window's side of the benchmark window's host (the main window's constructor does).
void NInstallBenchHost();
// The About box's gesture: makes the one benchmark window when absent, titled "Benchmark Log" and kept
// above the main window as a modeless dialog, and shows it.
void CreateDialogBench(MainWindow* parent);
