// The report library; its export is added with the reports.
