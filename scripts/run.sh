# placeholder until the explorer exists
